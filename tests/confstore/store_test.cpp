// SPDX-License-Identifier: ISC
// The real store in the sandbox: real files, other processes through the
// nvram command, damage written into the image by hand.
#include <fwsys/confstore.h>
#include "fw_test.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cstest;
using fwtest::file_exists;
using fwtest::read_file;
using fwtest::write_file;

namespace {

class Store : public ::testing::Test {
protected:
    void SetUp() override { reset_store(); }
};

TEST_F(Store, FirstBootReadsTheFactoryDefaultsWithoutWriting)
{
    const std::pair<const char *, const char *> defaults[] = {
        {"wl0_ssid", "HomeAP"},          {"wl0_channel", "6"},      {"apcli_ssid", "UplinkNet"},
        {"apcli_channel", "1"},          {"apselect", "00:00:00:00:00:00"},
        {"wan_proto", "pppoe"},          {"wan_hwname", "wan0"},    {"pptp_server_ipaddr", "192.0.2.1"},
        {"action_service", ""},          {"lan_ipaddr", "192.0.2.254"},
    };
    EXPECT_EQ(nvram_status(), 0);
    for (const auto &[name, value] : defaults) {
        ASSERT_NE(nvram_get(name), nullptr) << name;
        EXPECT_STREQ(nvram_get(name), value) << name;
    }
    EXPECT_EQ(nvram_geti("apcli_channel"), 1);
    EXPECT_TRUE(nvram_match("wan_proto", "pppoe"));
    EXPECT_EQ(nvram_commit(), 0); // nothing pending: nothing to write
    EXPECT_FALSE(file_exists(STORE_FILE));
}

TEST_F(Store, CallsKeepTheirContract)
{
    EXPECT_EQ(nvram_set("", "x"), -1);
    EXPECT_EQ(nvram_set("a=b", "x"), -1);
    EXPECT_EQ(nvram_set("a", nullptr), -1);
    EXPECT_EQ(nvram_unset("a=b"), -1);
    EXPECT_EQ(nvram_get("nosuch"), nullptr);
    EXPECT_EQ(nvram_geti("nosuch"), 0);
    EXPECT_FALSE(nvram_match("nosuch", ""));
    EXPECT_FALSE(nvram_match("action_service", nullptr));
    EXPECT_TRUE(nvram_match("action_service", ""));
    EXPECT_EQ(nvram_seti("apcli_channel", -13), 0);
    EXPECT_EQ(nvram_geti("apcli_channel"), -13);
    EXPECT_STREQ(nvram_get("apcli_channel"), "-13");
    EXPECT_EQ(nvram_unset("wl0_ssid"), 0);
    EXPECT_EQ(nvram_get("wl0_ssid"), nullptr);
    EXPECT_EQ(nvram_unset("nosuch"), 0);
    // A value handed out by nvram_get may be stored again.
    EXPECT_EQ(nvram_set("copy", nvram_get("apcli_ssid")), 0);
    EXPECT_STREQ(nvram_get("copy"), "UplinkNet");
}

TEST_F(Store, ValuesArePrivateUntilCommitted)
{
    ASSERT_EQ(nvram_set("apcli_ssid", "Private"), 0);
    EXPECT_STREQ(nvram_get("apcli_ssid"), "Private");
    EXPECT_EQ(nvram({"get", "apcli_ssid"}).out, "UplinkNet\n");
    ASSERT_EQ(nvram_commit(), 0);
    EXPECT_EQ(nvram({"get", "apcli_ssid"}).out, "Private\n");
    // And the other way round: another process's commit is read at once.
    ASSERT_EQ(nvram({"set", "wan_proto=pptp"}).status, 0);
    EXPECT_TRUE(nvram_match("wan_proto", "pptp"));
}

TEST_F(Store, CommitMergesIntoWhatOthersCommittedMeanwhile)
{
    ASSERT_EQ(nvram_set("mine", "1"), 0);
    ASSERT_EQ(nvram_set("both", "mine"), 0);
    ASSERT_EQ(nvram_unset("wl0_channel"), 0);
    ASSERT_EQ(nvram({"set", "theirs=2", "set", "both=theirs", "set", "wl0_mode=sta"}).status, 0);
    // Until it commits, this process reads its own value of what it set.
    EXPECT_STREQ(nvram_get("both"), "mine");
    EXPECT_STREQ(nvram_get("theirs"), "2");
    ASSERT_EQ(nvram_commit(), 0);
    std::vector<std::pair<std::string, std::string>> vars;
    ASSERT_TRUE(decode_image(read_file(STORE_FILE), &vars));
    auto value_of = [&](const std::string &name) -> std::string {
        for (const auto &[n, v] : vars) {
            if (n == name)
                return v;
        }
        return "(unset)";
    };
    EXPECT_EQ(value_of("mine"), "1");
    EXPECT_EQ(value_of("theirs"), "2");
    EXPECT_EQ(value_of("both"), "mine");
    EXPECT_EQ(value_of("wl0_mode"), "sta");
    EXPECT_EQ(value_of("wl0_channel"), "(unset)");
    EXPECT_EQ(value_of("wl0_ssid"), "HomeAP");
}

TEST_F(Store, AwkwardBytesRoundTripExactly)
{
    const std::string ssid = awkward_value();
    const std::string name = "odd name\twith \\ and #";
    ASSERT_EQ(nvram_set("wl0_ssid", ssid.c_str()), 0);
    ASSERT_EQ(nvram_set(name.c_str(), ssid.c_str()), 0);
    EXPECT_EQ(nvram_get("wl0_ssid"), ssid);
    ASSERT_EQ(nvram_commit(), 0);
    EXPECT_EQ(nvram({"get", "wl0_ssid"}).out, ssid + "\n");
    EXPECT_EQ(nvram({"get", name}).out, ssid + "\n");
    // Through the command line too: set in one process, read in another.
    ASSERT_EQ(nvram({"set", "apcli_ssid=" + ssid}).status, 0);
    EXPECT_EQ(nvram_get("apcli_ssid"), ssid);
    EXPECT_TRUE(nvram_match("apcli_ssid", ssid.c_str()));
}

// A text from nvram_get stays valid until this process's next set, unset
// or restore, whatever other processes commit meanwhile and whatever this
// one commits.
TEST_F(Store, HandedOutTextsSurviveReloadsAndCommits)
{
    const char *ssid = nvram_get("wl0_ssid");
    const char *proto = nvram_get("wan_proto");
    for (int i = 0; i < 5; ++i) {
        std::string value(size_t(100 * i), 'x');
        ASSERT_EQ(nvram({"set", "wl0_ssid=" + value, "set", "filler=" + value}).status, 0);
        EXPECT_EQ(nvram_get("wl0_ssid"), value);
    }
    EXPECT_STREQ(ssid, "HomeAP");
    EXPECT_STREQ(proto, "pppoe");

    ASSERT_EQ(nvram_set("mine", "1"), 0);
    const char *mine = nvram_get("mine");
    ASSERT_EQ(nvram_commit(), 0);
    ASSERT_EQ(nvram({"set", "wan_proto=pptp", "unset", "mine"}).status, 0);
    EXPECT_STREQ(nvram_get("wan_proto"), "pptp");
    EXPECT_EQ(nvram_get("mine"), nullptr);
    EXPECT_STREQ(mine, "1");
}

// The store is read again into the buffers of the version before: every
// version is read whole and alone, whether it grew past them or shrank.
TEST_F(Store, ReadsFollowTheStoreAsItGrowsAndShrinks)
{
    for (size_t length : {4000, 10, 20000, 0, 300}) {
        SCOPED_TRACE(length);
        const std::string value(length, char('a' + length % 26));
        ASSERT_EQ(nvram({"set", "big=" + value, "set", "len=" + std::to_string(length)}).status, 0);
        EXPECT_EQ(nvram_get("big"), value);
        EXPECT_EQ(nvram_geti("len"), int(length));
        EXPECT_STREQ(nvram_get("wan_proto"), "pppoe");
        EXPECT_EQ(nvram_get("zzz_none"), nullptr);
    }
}

// Reading is memory-speed: while the store file keeps its identity (inode,
// size, modification time) nothing is read again, so bytes changed behind
// the library's back without changing it are not seen.
TEST_F(Store, UnchangedStoreIsNotReadAgain)
{
    ASSERT_EQ(nvram({"set", "probe=old"}).status, 0);
    EXPECT_STREQ(nvram_get("probe"), "old");
    struct stat before;
    ASSERT_EQ(stat(STORE_FILE, &before), 0);
    std::string bytes = read_file(STORE_FILE);
    bytes.replace(bytes.find("old"), 3, "new");
    int fd = open(STORE_FILE, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
    EXPECT_STREQ(nvram_get("probe"), "old");
    EXPECT_EQ(nvram_status(), 0);
}

struct damage {
    const char *what;
    std::function<std::string(std::string)> apply;
};

std::string with_byte_flipped(std::string s, size_t at)
{
    s[at] = char(s[at] ^ 0x40);
    return s;
}

// A store file and a previous copy from two commits: keep=1, then keep=2.
struct two_commits {
    std::string previous, current; // their images
};

two_commits commit_twice()
{
    reset_store();
    two_commits images;
    EXPECT_EQ(nvram({"set", "keep=1"}).status, 0);
    images.previous = read_file(STORE_FILE);
    EXPECT_EQ(nvram({"set", "keep=2"}).status, 0);
    images.current = read_file(STORE_FILE);
    return images;
}

// Damage written into the store file by hand: the last good copy beside it
// is read instead, the damage is told once (syslog, and the nvram command's
// standard error), and the next commit writes a fresh store file on top of
// the last good copy, which it keeps.
TEST_F(Store, DamagedStoreFileIsSetAsideForTheLastGoodCopy)
{
    const damage cases[] = {
        {"empty file", [](std::string) { return std::string(); }},
        {"cut inside the header", [](std::string s) { return s.substr(0, 10); }},
        {"header only", [](std::string s) { return s.substr(0, 20); }},
        {"cut in half", [](std::string s) { return s.substr(0, s.size() / 2); }},
        {"last byte missing", [](std::string s) { return s.substr(0, s.size() - 1); }},
        {"trailing garbage", [](std::string s) { return s + "x"; }},
        {"bad magic", [](std::string s) { return with_byte_flipped(s, 0); }},
        {"other version", [](std::string s) { return with_byte_flipped(s, 5); }},
        {"payload byte changed", [](std::string s) { return with_byte_flipped(s, s.size() - 3); }},
        {"checksum changed", [](std::string s) { return with_byte_flipped(s, 17); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const two_commits images = commit_twice();
        const std::string &last_good = images.previous;
        ASSERT_EQ(read_file(STORE_PREV), last_good);
        const std::string bad = c.apply(images.current);
        unlink(STORE_FILE);
        write_file(STORE_FILE, bad);

        EXPECT_EQ(in_child([] {
                      if (nvram_status() != 0 || !nvram_match("keep", "1"))
                          return 1;
                      const char *report = nvram_damage();
                      if (report == nullptr || strstr(report, STORE_FILE) == nullptr ||
                          strstr(report, "damaged image") == nullptr || strstr(report, STORE_PREV) == nullptr)
                          return 2;
                      // Once: neither asked again nor read again.
                      return nvram_damage() == nullptr && nvram_match("keep", "1") && nvram_damage() == nullptr
                                 ? 0
                                 : 3;
                  }),
                  0);
        auto get = nvram({"get", "keep"});
        EXPECT_EQ(get.status, 0);
        EXPECT_EQ(get.out, "1\n");
        EXPECT_EQ(get.err, std::string("nvram: ") + STORE_FILE + ": damaged image; reading the last good copy " +
                               STORE_PREV + " instead\n");
        EXPECT_EQ(read_file(STORE_FILE), bad); // reading writes nothing

        ASSERT_EQ(nvram({"set", "new=1"}).status, 0);
        std::vector<std::pair<std::string, std::string>> vars;
        EXPECT_TRUE(decode_image(read_file(STORE_FILE), &vars));
        EXPECT_EQ(read_file(STORE_PREV), last_good);
        get = nvram({"get", "keep", "get", "new"});
        EXPECT_EQ(get.out, "1\n1\n");
        EXPECT_EQ(get.err, "");
    }
}

// What a reader gets for each copy damaged or missing, and what the next
// commit leaves.
TEST_F(Store, ReadsTheNewestCopyThatChecksAndTheNextCommitMendsTheStore)
{
    enum copy_state { GOOD, DAMAGED, MISSING };
    const std::string BAD = "CFST damaged";
    struct {
        const char *what;
        copy_state current, previous;
        const char *keep;         // what is read, null: unset (the defaults)
        const char *report;       // what the report names as read instead; "": none
        const char *kept_as_previous; // after a commit: "1", "2" or "bad"
    } const cases[] = {
        {"neither damaged", GOOD, GOOD, "2", "", "2"},
        {"previous damaged", GOOD, DAMAGED, "2", "", "2"},
        {"current damaged", DAMAGED, GOOD, "1", "last good copy", "1"},
        {"both damaged", DAMAGED, DAMAGED, nullptr, "factory defaults", "bad"},
        {"current missing (a commit cut between its renames)", MISSING, GOOD, "1", "", "1"},
        {"current missing, previous damaged", MISSING, DAMAGED, nullptr, "factory defaults", "bad"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const two_commits images = commit_twice();
        const std::string &one = images.previous, &two = images.current;
        for (auto [path, state] : {std::pair{STORE_FILE, c.current}, std::pair{STORE_PREV, c.previous}}) {
            if (state != GOOD)
                unlink(path);
            if (state == DAMAGED)
                write_file(path, BAD);
        }

        auto get = nvram({"get", "keep", "get", "wl0_ssid"});
        EXPECT_EQ(get.status, c.keep != nullptr ? 0 : 1);
        EXPECT_EQ(get.out, c.keep != nullptr ? std::string(c.keep) + "\nHomeAP\n" : "");
        if (*c.report == '\0') {
            EXPECT_EQ(get.err, "");
        } else {
            EXPECT_NE(get.err.find(c.report), std::string::npos) << get.err;
        }
        EXPECT_EQ(nvram({"get", "wl0_ssid"}).out, "HomeAP\n");
        EXPECT_EQ(in_child([&] {
                      bool read_right = c.keep == nullptr ? nvram_get("keep") == nullptr : nvram_match("keep", c.keep);
                      return nvram_status() == 0 && read_right ? 0 : 1;
                  }),
                  0);

        ASSERT_EQ(nvram({"set", "x=1"}).status, 0);
        std::vector<std::pair<std::string, std::string>> vars;
        EXPECT_TRUE(decode_image(read_file(STORE_FILE), &vars));
        const std::string kept = c.kept_as_previous;
        EXPECT_EQ(read_file(STORE_PREV), kept == "1" ? one : kept == "2" ? two : BAD);
        get = nvram({"get", "x", "get", "wl0_ssid"});
        EXPECT_EQ(get.out, "1\nHomeAP\n");
        EXPECT_EQ(get.err, "");
        EXPECT_EQ(nvram({"get", "keep"}).out, c.keep != nullptr ? std::string(c.keep) + "\n" : "");
    }
}

TEST_F(Store, CommitThatDoesNotFitFailsAndChangesNothing)
{
    ASSERT_EQ(nvram({"set", "first=1"}).status, 0);
    const std::string before = read_file(STORE_FILE);
    struct stat st_before;
    ASSERT_EQ(stat(STORE_FILE, &st_before), 0);
    // A variable "big" adds its name, its value and two NULs.
    const size_t room = STORE_CAPACITY - before.size() - 5;

    ASSERT_EQ(nvram_set("big", std::string(room + 1, 'v').c_str()), 0);
    EXPECT_EQ(nvram_set("other", "2"), 0);
    EXPECT_EQ(nvram_commit(), -1);
    EXPECT_EQ(errno, ENOSPC);
    struct stat st_after;
    ASSERT_EQ(stat(STORE_FILE, &st_after), 0);
    EXPECT_EQ(st_after.st_ino, st_before.st_ino);
    EXPECT_EQ(read_file(STORE_FILE), before);
    EXPECT_FALSE(file_exists(STORE_TEMP));
    EXPECT_EQ(nvram({"get", "other"}).status, 1);

    auto tool = nvram({"set", "big=" + std::string(room + 1, 'v')});
    EXPECT_EQ(tool.status, 1);
    EXPECT_NE(tool.err.find("do not fit"), std::string::npos) << tool.err;
    EXPECT_EQ(read_file(STORE_FILE), before);

    // Exactly full fits.
    ASSERT_EQ(nvram_set("big", std::string(room, 'v').c_str()), 0);
    ASSERT_EQ(nvram_unset("other"), 0);
    EXPECT_EQ(nvram_commit(), 0);
    EXPECT_EQ(read_file(STORE_FILE).size(), STORE_CAPACITY);
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool later(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Once the file system's clock, which moves in steps of a tick, has passed
// t: a change of a file made from now on shows in its times.
void wait_past(const timespec &t)
{
    const std::string probe = std::string(STORE_DIR) + "/clock-probe";
    EXPECT_TRUE(fwtest::wait_until([&] {
        unlink(probe.c_str());
        write_file(probe, "");
        struct stat st;
        return stat(probe.c_str(), &st) == 0 && later(st.st_ctim, t);
    }));
    unlink(probe.c_str());
}

// Flash wears: a commit that leaves the store as it is writes nothing (its
// lock file, which it opens, included), and still succeeds and ends the
// process's changes.
TEST_F(Store, CommitThatChangesNothingWritesNothing)
{
    ASSERT_EQ(nvram({"set", "a=1"}).status, 0);
    struct stat before, after, lock_before, lock_after;
    ASSERT_EQ(stat(STORE_FILE, &before), 0);
    ASSERT_EQ(stat(STORE_LOCK, &lock_before), 0);
    wait_past(lock_before.st_ctim);
    const std::vector<std::vector<std::string>> runs = {
        {"set", "a=1"}, {"set", "a=1", "set", "a=1"}, {"set", "b=2", "unset", "b"}, {"unset", "nosuch"}, {"commit"},
    };
    for (const auto &args : runs) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(nvram(args).status, 0);
        ASSERT_EQ(stat(STORE_FILE, &after), 0);
        EXPECT_TRUE(same_file(before, after));
        ASSERT_EQ(stat(STORE_LOCK, &lock_after), 0);
        EXPECT_FALSE(later(lock_after.st_ctim, lock_before.st_ctim)) << "the lock file was changed";
    }
    EXPECT_EQ(nvram_set("a", "1"), 0);
    EXPECT_EQ(nvram_commit(), 0);
    ASSERT_EQ(stat(STORE_FILE, &after), 0);
    EXPECT_TRUE(same_file(before, after));
    EXPECT_FALSE(file_exists(STORE_TEMP));
    ASSERT_EQ(stat(STORE_LOCK, &lock_after), 0);
    EXPECT_FALSE(later(lock_after.st_ctim, lock_before.st_ctim)) << "the lock file was changed";
    // The change is over: another process's later value shows through.
    ASSERT_EQ(nvram({"set", "a=2"}).status, 0);
    EXPECT_STREQ(nvram_get("a"), "2");
    ASSERT_EQ(stat(STORE_FILE, &after), 0);
    EXPECT_FALSE(same_file(before, after));
}

// Something other than a regular file where the store's files belong is
// never an open that waits for ever: at the store or its previous copy it
// is a damaged copy, set aside and replaced by the next commit (a
// directory cannot be); what stands at the temporary name is removed
// before every commit; at the lock it fails the commit.
TEST_F(Store, NonRegularFileInPlaceOfAStoreFileIsRefusedWithoutWaiting)
{
    ASSERT_EQ(nvram({"set", "keep=1"}).status, 0);
    const std::string good = read_file(STORE_FILE);
    struct {
        const char *what;
        const char *path;
        bool fifo;
        int commit_error; // 0: the commit succeeds
    } const cases[] = {
        {"FIFO at the store", STORE_FILE, true, 0},
        {"directory at the store", STORE_FILE, false, EISDIR},
        {"FIFO at the previous copy", STORE_PREV, true, 0},
        {"FIFO at the temporary file", STORE_TEMP, true, 0},
        {"FIFO at the lock", STORE_LOCK, true, EBADMSG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(STORE_LOCK);
        unlink(c.path);
        ASSERT_EQ(c.fifo ? mkfifo(c.path, 0600) : mkdir(c.path, 0700), 0);
        // No previous copy: the store file set aside leaves the defaults.
        const bool store_in_place = c.path != STORE_FILE;
        EXPECT_EQ(in_child([&] {
                      bool read_right = nvram_status() == 0 && (store_in_place ? nvram_match("keep", "1")
                                                                               : nvram_get("keep") == nullptr);
                      if (!read_right || nvram_set("new", "1") < 0)
                          return 1;
                      int rc = nvram_commit();
                      return (c.commit_error == 0 ? rc == 0 : rc == -1 && errno == c.commit_error) ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(in_child([] { return nvram({"get", "keep"}).status; }), store_in_place ? 0 : 1);
        if (c.fifo)
            unlink(c.path);
        else
            rmdir(c.path);
        unlink(STORE_LOCK);
        unlink(STORE_PREV);
        unlink(STORE_FILE);
        write_file(STORE_FILE, good);
    }
}

// JFFS2 renames in two steps (the new name first, then the old one goes):
// a power cut between them leaves the temporary name, or the previous
// copy's, linked to the store. A commit or restore must never write through
// that second name: the store keeps its old bytes until the new file takes
// its place, and afterwards the names are apart.
TEST_F(Store, HalfDoneRenameLeavesTheLiveStoreUntouched)
{
    const struct {
        const char *what;
        std::function<int()> replace;
        const char *keep_after; // what `nvram get keep` prints then
    } operations[] = {
        {"commit", [] { return nvram_set("keep", "new") == 0 ? nvram_commit() : -1; }, "new\n"},
        {"restore", nvram_restore, ""},
    };
    for (const auto &op : operations) {
        for (const char *second_name : {STORE_TEMP, STORE_PREV}) {
            SCOPED_TRACE(std::string(op.what) + " with the store linked to " + second_name);
            reset_store();
            ASSERT_EQ(nvram({"set", "keep=old"}).status, 0);
            const std::string old_bytes = read_file(STORE_FILE);
            ASSERT_EQ(link(STORE_FILE, second_name), 0);
            int live = open(STORE_FILE, O_RDONLY);
            ASSERT_GE(live, 0);
            struct stat old_st;
            ASSERT_EQ(fstat(live, &old_st), 0);

            EXPECT_EQ(op.replace(), 0);

            std::string still(old_bytes.size() + 1, '\0');
            EXPECT_EQ(pread(live, still.data(), still.size(), 0), ssize_t(old_bytes.size()));
            still.resize(old_bytes.size());
            EXPECT_EQ(still, old_bytes);
            close(live);
            struct stat st;
            ASSERT_EQ(stat(STORE_FILE, &st), 0);
            EXPECT_NE(st.st_ino, old_st.st_ino);
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_FALSE(file_exists(STORE_TEMP));
            EXPECT_EQ(nvram({"get", "keep"}).out, op.keep_after);
        }
    }
}

TEST_F(Store, FilesAreOwnerOnlyWhateverTheUmask)
{
    for (mode_t mask : {0000, 0022, 0777}) {
        SCOPED_TRACE(mask);
        reset_store();
        mode_t old = umask(mask);
        EXPECT_EQ(nvram_set("wl0_wpa_psk", "secret"), 0);
        EXPECT_EQ(nvram_commit(), 0);
        EXPECT_EQ(mode_of(STORE_FILE), 0600);
        EXPECT_EQ(mode_of(STORE_LOCK), 0600);
        EXPECT_FALSE(file_exists(STORE_TEMP));
        // A lock file that another hand made readable is made private again.
        ASSERT_EQ(chmod(STORE_LOCK, 0644), 0);
        EXPECT_EQ(nvram_set("wl0_wpa_psk", "other"), 0);
        EXPECT_EQ(nvram_commit(), 0);
        EXPECT_EQ(mode_of(STORE_LOCK), 0600);
        unlink(STORE_FILE);
        EXPECT_EQ(nvram_restore(), 0);
        EXPECT_EQ(mode_of(STORE_FILE), 0600);
        umask(old);
    }
}

TEST_F(Store, RestoreBringsBackTheDefaultsAndDropsPendingChanges)
{
    ASSERT_EQ(nvram({"set", "wl0_ssid=Changed", "set", "extra=1", "unset", "wan_proto"}).status, 0);
    ASSERT_EQ(nvram_set("pending", "1"), 0);
    EXPECT_STREQ(nvram_get("wl0_ssid"), "Changed");
    ASSERT_EQ(nvram_restore(), 0);
    EXPECT_EQ(read_file(STORE_FILE), read_file(DEFAULTS_FILE));
    EXPECT_STREQ(nvram_get("wl0_ssid"), "HomeAP");
    EXPECT_STREQ(nvram_get("wan_proto"), "pppoe");
    EXPECT_EQ(nvram_get("extra"), nullptr);
    EXPECT_EQ(nvram_get("pending"), nullptr);
    EXPECT_EQ(nvram_commit(), 0);
    EXPECT_EQ(nvram({"get", "pending"}).status, 1);
}

} // namespace
