// SPDX-License-Identifier: ISC
// The nvram command as a black box: runs of it, in order, from a fresh
// store, with their exit status, output and messages.
#include <fwsys/confstore.h>
#include "fw_test.h"
#include "store_fixture.h"
#include "tool_child.h"
#include "value_text.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

using namespace cstest;
using fwtest::read_file;
using fwtest::write_file;

namespace {

// Runs the nvram command in child processes and checks what it prints, how it exits and which
// files it leaves. A table of cases plays sequences of runs against one store, so that a later
// step sees what an earlier one committed or staged. The tests after it cover the form of the
// output, a store on a full file system, and the file in which nvram -n collects changes until a
// commit folds them into the store. That file is guarded by a separate lock file, and the last
// groups check how runs wait for the lock and what happens when something else stands at either
// path.
constexpr const char *ANY = "\x01any";

// One run of the command and what it must give. Status 2 also demands that the store file is still
// as it was when the case began, so such a step has to come before any step that commits.
struct step {
    std::vector<std::string> args;
    int status;
    std::string out;        // exact, or ANY
    std::string err_has;    // a part of standard error; "" when it must be empty
};

// The steps share one store and one staged file and run in order, so moving a step changes what
// the later ones must expect.
struct tool_case {
    const char *what;
    std::string store; // bytes written as the store first; none when empty
    std::vector<step> steps;
};

// An array and not a pointer, so that sizeof counts past the NUL bytes inside; the table takes one
// off for the terminator.
constexpr char DAMAGED[] = "CFST\x00\x01\x00\x00 not an image";

// A fresh store and no staged changes.
void fresh()
{
    reset_store();
    // Staged changes outlive the run that made them, so a batch left by an earlier test would be
    // folded in by this test's first commit.
    unlink(FW_NVRAM_STAGED);
}

// The variables of the committed store, as every other process reads them.
std::map<std::string, std::string> committed()
{
    std::vector<std::pair<std::string, std::string>> vars;
    // EXPECT, as ASSERT cannot be used in a function that returns a value; after a failure the
    // caller compares whatever was decoded.
    EXPECT_TRUE(decode_image(read_file(STORE_FILE), &vars));
    return std::map<std::string, std::string>(vars.begin(), vars.end());
}

// The command line is checked as a whole before it acts: set wl0_ssid=x followed by bogus ends
// with 2, and the next step still reads HomeAP. A command that fails while running is different:
// set a=1 get nosuch set b=2 ends with 1, but a is committed and b is not. In the -n case a is
// staged as 1 and then as 2, set c=3 leaves the batch alone, and after commit the last step prints
// 3 and 2, then fails on the unset wl0_ssid.
const tool_case CASES[] = {
    {"help is the documentation", "",
     {{{"--help"}, 0, ANY, ""}}},
    {"usage errors do nothing", "",
     {{{}, 2, "", "no command"},
      {{"frob"}, 2, "", "unknown command: frob"},
      {{"get"}, 2, "", "missing argument after get"},
      {{"get", "a=b"}, 2, "", "bad name: a=b"},
      {{"unset", ""}, 2, "", "bad name"},
      {{"set", "novalue"}, 2, "", "set wants NAME=VALUE"},
      {{"set", "=x"}, 2, "", "set wants NAME=VALUE"},
      {{"set", "wl0_ssid=x", "bogus"}, 2, "", "unknown command: bogus"},
      {{"get", "wl0_ssid"}, 0, "HomeAP\n", ""}}},
    {"get prints the value as stored", "",
     {{{"get", "wl0_ssid"}, 0, "HomeAP\n", ""},
      {{"get", "action_service"}, 0, "\n", ""},
      {{"get", "nosuch"}, 1, "", ""}}},
    {"set and unset are committed by their own run", "",
     {{{"set", "lan_ipaddr=192.0.2.10"}, 0, "", ""},
      {{"get", "lan_ipaddr"}, 0, "192.0.2.10\n", ""},
      {{"set", "x==a=b"}, 0, "", ""},
      {{"get", "x"}, 0, "=a=b\n", ""},
      {{"set", "empty="}, 0, "", ""},
      {{"get", "empty"}, 0, "\n", ""},
      {{"unset", "wan_proto"}, 0, "", ""},
      {{"get", "wan_proto"}, 1, "", ""},
      {{"unset", "nosuch"}, 0, "", ""}}},
    {"commands chain in one run and one commit", "",
     {{{"set", "a=1", "set", "b=2", "get", "a", "unset", "a", "get", "b"}, 0, "1\n2\n", ""},
      {{"get", "b"}, 0, "2\n", ""},
      {{"get", "a"}, 1, "", ""},
      {{"set", "c=3", "commit", "set", "d=4", "commit"}, 0, "", ""},
      {{"get", "d"}, 0, "4\n", ""},
      {{"commit"}, 0, "", ""}}},
    {"a failing command stops the run, what came before it is committed", "",
     {{{"set", "a=1", "get", "nosuch", "set", "b=2"}, 1, "", ""},
      {{"get", "a"}, 0, "1\n", ""},
      {{"get", "b"}, 1, "", ""},
      {{"-n", "set", "c=3", "get", "nosuch", "set", "d=4"}, 1, "", ""},
      {{"commit", "get", "c"}, 0, "3\n", ""},
      {{"get", "d"}, 1, "", ""}}},
    {"restore", "",
     {{{"set", "wl0_ssid=Mine", "set", "extra=1"}, 0, "", ""},
      {{"restore"}, 0, "", ""},
      {{"get", "wl0_ssid", "get", "wan_hwname"}, 0, "HomeAP\nwan0\n", ""},
      {{"get", "extra"}, 1, "", ""},
      {{"set", "lost=1", "restore", "get", "wl0_ssid"}, 0, "HomeAP\n", ""},
      {{"get", "lost"}, 1, "", ""}}},
    {"options come before the commands", "",
     {{{"set", "a=1", "-n"}, 2, "", "nvram: unknown command: -n"},
      {{"get", "a"}, 1, "", ""}}},
    {"-n stages changes that only commit folds in", "",
     {{{"-n", "set", "a=1", "unset", "wl0_ssid"}, 0, "", ""},
      {{"get", "a"}, 1, "", ""},
      {{"get", "wl0_ssid"}, 0, "HomeAP\n", ""},
      {{"--no-commit", "set", "a=2", "get", "a"}, 0, "2\n", ""},
      {{"-n", "get", "a"}, 1, "", ""},
      {{"set", "c=3"}, 0, "", ""},
      {{"get", "a", "get", "c"}, 1, "", ""},
      {{"commit"}, 0, "", ""},
      {{"get", "c", "get", "a", "get", "wl0_ssid"}, 1, "3\n2\n", ""}}},
    {"a commit's own changes are newer than the staged ones", "",
     {{{"-n", "set", "a=1", "set", "b=1"}, 0, "", ""},
      {{"set", "a=2", "commit", "get", "a", "get", "b"}, 0, "2\n1\n", ""},
      {{"-n", "unset", "b"}, 0, "", ""},
      {{"-n", "set", "b=3", "commit", "get", "b"}, 0, "3\n", ""},
      {{"commit", "get", "b"}, 0, "3\n", ""}}},
    {"a damaged store is reported, set aside and replaced by the next commit",
     std::string(DAMAGED, sizeof DAMAGED - 1),
     {{{"get", "wl0_ssid"}, 0, "HomeAP\n", "nvram.img: damaged image"},
      {{"show"}, 0, ANY, "damaged image"},
      {{"commit"}, 0, "", "damaged image"},
      {{"set", "a=1"}, 0, "", "damaged image"},
      {{"get", "a", "get", "wl0_ssid"}, 0, "1\nHomeAP\n", ""}}},
};

class NvramTool : public ::testing::TestWithParam<tool_case> {};

TEST_P(NvramTool, Runs)
{
    const tool_case &c = GetParam();
    SCOPED_TRACE(c.what);
    fresh();
    if (!c.store.empty())
        write_file(STORE_FILE, c.store);
    // Taken once, after the case's own store is in place and before its first step.
    const std::string before = read_file(STORE_FILE);
    for (const auto &s : c.steps) {
        std::string cmd;
        for (const auto &a : s.args)
            cmd += " '" + a + "'";
        SCOPED_TRACE("nvram" + cmd);
        auto r = nvram(s.args);
        EXPECT_EQ(r.status, s.status);
        // This compares the characters, not the pointers, as s.out is a std::string. ANY begins
        // with a control byte so that no real output is taken for it.
        if (s.out != ANY) {
            EXPECT_EQ(r.out, s.out);
        }
        // A silent run is demanded here outright, as a search for an empty string would succeed on
        // any message.
        if (s.err_has.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(s.err_has), std::string::npos) << r.err;
        }
        if (s.status == 2) {
            EXPECT_EQ(read_file(STORE_FILE), before);
        }
    }
}

// The cases are numbered, not named, so the traces of c.what and of the command line are what
// identify a failing step.
INSTANTIATE_TEST_SUITE_P(Cases, NvramTool, ::testing::ValuesIn(CASES));

TEST(NvramToolOutput, HelpDocumentsEveryCommandAndThePaths)
{
    auto r = nvram({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *part : {"usage: nvram", "get NAME", "set NAME=VALUE", "unset NAME", "show", "commit",
                             "restore", STORE_FILE, DEFAULTS_FILE, "Exit status",
                             "1, silently, when get finds no such variable"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

// The form is the one mkconfimg reads: newline, backslash and control bytes are escaped while
// UTF-8 bytes and = stay as they are. A leading # becomes \x23, since a line beginning with #
// would be read back as a comment.
TEST(NvramToolOutput, ShowPrintsTheDefaultsListForm)
{
    reset_store();
    ASSERT_EQ(nvram({"set", "wl0_ssid=two\nlines \\ \x01=\xC3\xA9", "set", "#x=1"}).status, 0);
    auto r = nvram({"show"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\\x23x=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wl0_ssid=two\\nlines \\\\ \\x01=\xC3\xA9\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nwan_proto=pppoe\n"), std::string::npos) << r.out;
    // One variable a line, in name order.
    std::vector<std::string> names;
    // at is the start of a line and end its newline; the next line starts at end + 1. The loop
    // stops when no newline is left.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    {
        std::string name = r.out.substr(at, r.out.find('=', at) - at);
        ASSERT_EQ(text_unescape(name.data()), 0) << name;
        // Unescaping works in place and does not change the string's length, so c_str() is used to
        // keep the text up to the NUL only: \x23x has 5 characters before and #x has 2 after.
        names.push_back(name.c_str());
    }
    // Looks for a neighbour pair whose left name is greater than or equal to the right one.
    // Finding none proves strict order, so a name printed twice fails as well. The names are
    // compared unescaped because # sorts as 0x23, while its escaped form begins with a backslash,
    // 0x5C.
    EXPECT_TRUE(std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end())
        << r.out;
}

TEST(NvramToolOutput, ShowEndsWithTheSizeLineOnStandardError)
{
    fresh();
    auto line = [](size_t used) {
        return used <= STORE_CAPACITY
                   ? "size: " + std::to_string(used) + " bytes (" + std::to_string(STORE_CAPACITY - used) + " left)\n"
                   : "size: " + std::to_string(used) + " bytes (" + std::to_string(used - STORE_CAPACITY) +
                         " over the capacity)\n";
    };
    auto r = nvram({"show"});
    // No store file exists yet, so the size shown is that of the defaults image.
    EXPECT_EQ(r.err, line(read_file(DEFAULTS_FILE).size()));
    EXPECT_EQ(r.out.find("size:"), std::string::npos);

    ASSERT_EQ(nvram({"set", "big=" + std::string(1000, 'x'), "unset", "wan_proto"}).status, 0);
    EXPECT_EQ(nvram({"show"}).err, line(read_file(STORE_FILE).size()));

    // Changes that would not fit: the line says by how much, and the run's
    // commit fails.
    r = nvram({"set", "huge=" + std::string(STORE_CAPACITY, 'y'), "show"});
    EXPECT_EQ(r.status, 1);
    // The new variable adds its name (4), its value and one byte after each. With S bytes in the
    // store the line must therefore say S + 6 over the capacity. Only the first line of standard
    // error is compared, as show runs before the commit at the end of the run adds its own
    // message.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), line(read_file(STORE_FILE).size() + 4 + 1 + STORE_CAPACITY + 1));
    EXPECT_NE(r.err.find("do not fit"), std::string::npos) << r.err;
}

// nvram with standard output on /dev/full or closed: its exit status.
int nvram_without_output(const std::vector<std::string> &args, bool closed)
{
    std::vector<std::string> argv{NVRAM_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_set_up(argv, [closed] {
        dup2(open("/dev/null", O_WRONLY), 2);
        // Writes to /dev/full fail with ENOSPC. Closing descriptor 1 afterwards gives the other
        // case, where the number itself is free and a later open may be given it.
        dup2(open("/dev/full", O_WRONLY), 1);
        if (closed)
            close(1);
    });
}

TEST(NvramToolOutput, AnOutputThatCannotBeWrittenFailsTheRun)
{
    fresh();
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "/dev/full");
        EXPECT_EQ(nvram_without_output({"show"}, closed), 1);
        EXPECT_EQ(nvram_without_output({"get", "wl0_ssid"}, closed), 1);
        // set prints nothing, so an unusable output must not fail it.
        EXPECT_EQ(nvram_without_output({"set", "a=1"}, closed), 0);
    }
}

// The store's directory on a file system of its own with no room left, as
// a full flash partition: a private tmpfs over it, holding the defaults
// image, a store and a last good copy that both hold secret=1, and a file
// that takes the rest of the room.
class FullStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh();
        // Read before the mount, which hides what the directory held, and written back into the
        // new file system after it.
        const std::string defaults = read_file(DEFAULTS_FILE);
        ASSERT_EQ(mount("store", STORE_DIR, "tmpfs", 0, "size=64k,mode=0700"), 0) << strerror(errno);
        write_file(DEFAULTS_FILE, defaults);
        ASSERT_EQ(nvram({"set", "secret=1"}).status, 0);
        // The second commit is needed for the last good copy: the first has no older store to
        // keep, the second moves the file with secret=1 aside and writes a new one that holds it
        // too.
        ASSERT_EQ(nvram({"set", "other=1"}).status, 0);
        ASSERT_NE(read_file(STORE_PREV).find("secret"), std::string::npos);
        fill(FILLER);
    }
    // MNT_DETACH takes the mount away even while a file on it is still open, and the directory
    // underneath shows again for the next test.
    void TearDown() override { umount2(STORE_DIR, MNT_DETACH); }

    // Writes path until the file system has no room left.
    static void fill(const std::string &path)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        // Checked between the loops, so that the first one is known to have ended for lack of room
        // and not for another error. The second then uses up what is left, byte by byte. O_APPEND
        // lets a later call on the same file go on at its end.
        EXPECT_EQ(errno, ENOSPC);
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }

    const std::string FILLER = std::string(STORE_DIR) + "/filler";
};

// A factory reset needs no free space. The store's files kept open by a
// reader (a daemon holds the store it read) give no room back when they
// go, and then no new store file can be written at all: the defaults image
// the readers fall back to is the reset.
class FullStoreRestore : public FullStore, public ::testing::WithParamInterface<bool> {};

TEST_P(FullStoreRestore, NeedsNoRoom)
{
    const bool held_open = GetParam();
    // An unlinked file keeps its blocks until its last descriptor is closed, so with both files
    // held open their removal frees nothing.
    int held[] = {held_open ? open(STORE_FILE, O_RDONLY | O_CLOEXEC) : -1,
                  held_open ? open(STORE_PREV, O_RDONLY | O_CLOEXEC) : -1};
    auto r = nvram({"restore"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(nvram({"get", "secret"}).out, "");
    EXPECT_EQ(nvram({"get", "wl0_ssid"}).out, "HomeAP\n");
    EXPECT_FALSE(fwtest::file_exists(STORE_PREV));
    EXPECT_FALSE(fwtest::file_exists(STORE_TEMP));
    if (held_open) {
        EXPECT_FALSE(fwtest::file_exists(STORE_FILE));
    } else {
        // With nothing held open, removing the old files gives back enough room, and the new store
        // is the defaults image byte for byte.
        EXPECT_EQ(read_file(STORE_FILE), read_file(DEFAULTS_FILE));
    }
    // Where nothing was opened the entries are -1, and close just fails on them.
    for (int fd : held)
        close(fd);
}

INSTANTIATE_TEST_SUITE_P(OldCopies, FullStoreRestore, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "HeldOpen" : "Closed"; });

// A full file system is not the store's capacity, and a commit names the
// file it could not write, the store, also when none exists yet.
TEST_F(FullStore, ACommitSaysTheFileSystemIsFull)
{
    for (bool first : {false, true}) {
        SCOPED_TRACE(first ? "first commit" : "with a store");
        if (first) {
            unlink(STORE_FILE);
            unlink(STORE_PREV);
            // Removing the two copies gave room back, so the filler has to grow into it before the
            // first commit is tried.
            fill(FILLER);
        }
        const std::string before = read_file(STORE_FILE);
        auto r = nvram({"set", "more=1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("nvram: cannot write ") + STORE_FILE +
                             ": no space left on the store's file system\n");
        EXPECT_EQ(read_file(STORE_FILE), before);
        // And staged changes that would fit the store but not the disk.
        ASSERT_EQ(nvram({"-n", "set", "staged=1"}).status, 0);
        // Staging worked although the store's file system is full; it is the commit that has to
        // write there and must give the same reason.
        r = nvram({"commit"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("no space left on the store's file system"), std::string::npos) << r.err;
        unlink(FW_NVRAM_STAGED);
    }
}

const std::string STAGED = FW_NVRAM_STAGED;
// The lock has a file of its own because the staged file is replaced by a new one: a lock taken on
// the old file would not hold back a run that opens the new one.
const std::string STAGED_LOCK = STAGED + ".lock";
const std::string STAGED_ASIDE = STAGED + ".bad";

TEST(NvramStaged, OtherProcessesSeeTheBatchOnlyOnceItIsCommitted)
{
    fresh();
    ASSERT_EQ(nvram({"-n", "set", "a=1", "unset", "wl0_ssid"}).status, 0);
    ASSERT_EQ(nvram({"--no-commit", "set", "b=two\nlines"}).status, 0);
    EXPECT_FALSE(fwtest::file_exists(STORE_FILE));
    EXPECT_EQ(mode_of(STAGED), 0600);
    // What process 1 reads with nvram get: the committed values only.
    EXPECT_EQ(nvram({"get", "a"}).status, 1);
    EXPECT_EQ(nvram({"get", "wl0_ssid"}).out, "HomeAP\n");
    EXPECT_EQ(nvram({"show"}).out.find("\na=1\n"), std::string::npos);
    // The same must hold for a process that reads through the library and not through the command.
    EXPECT_EQ(in_child([] { return nvram_get("a") == nullptr && nvram_get("wl0_ssid") != nullptr ? 0 : 1; }), 0);

    ASSERT_EQ(nvram({"commit"}).status, 0);
    auto vars = committed();
    EXPECT_EQ(vars["a"], "1");
    EXPECT_EQ(vars["b"], "two\nlines");
    EXPECT_EQ(vars.count("wl0_ssid"), 0u);
    EXPECT_FALSE(fwtest::file_exists(STAGED));
}

TEST(NvramStaged, OnlyCommitFoldsTheBatchIn)
{
    fresh();
    ASSERT_EQ(nvram({"-n", "set", "a=1"}).status, 0);
    ASSERT_EQ(nvram({"get", "wl0_ssid", "show"}).status, 0);
    ASSERT_EQ(nvram({"set", "c=3", "unset", "wan_proto"}).status, 0);
    auto vars = committed();
    EXPECT_EQ(vars.count("a"), 0u);
    EXPECT_EQ(vars["c"], "3");
    // The file is a list of words, each ended by a NUL: set and a=1 take 4 bytes each, 8 in all.
    // The last NUL is the literal's own terminator, which the length counts in.
    EXPECT_EQ(read_file(STAGED), std::string("set\0a=1", 8));
    ASSERT_EQ(nvram({"commit"}).status, 0);
    EXPECT_EQ(committed()["a"], "1");
}

TEST(NvramStaged, AFailedRunStagesWhatCameBeforeRestoreDropsTheBatch)
{
    fresh();
    ASSERT_EQ(nvram({"-n", "set", "a=1"}).status, 0);
    // The run stops at get nosuch, so b joins the a already staged and c never does.
    EXPECT_EQ(nvram({"-n", "set", "b=2", "get", "nosuch", "set", "c=3"}).status, 1);
    EXPECT_EQ(read_file(STAGED), std::string("set\0a=1\0set\0b=2", 16));
    ASSERT_EQ(nvram({"restore"}).status, 0);
    EXPECT_FALSE(fwtest::file_exists(STAGED));
    ASSERT_EQ(nvram({"commit", "get", "wl0_ssid"}).out, "HomeAP\n");
    EXPECT_EQ(nvram({"get", "a"}).status, 1);
    EXPECT_EQ(nvram({"get", "b"}).status, 1);
}

TEST(NvramStaged, AChangeThatCannotFitIsRefusedWhenStaged)
{
    fresh();
    // One such value fits beside the defaults. Two of them, with their names and the rest of the
    // image, go past the capacity, so staging the second is refused at once and the staged file
    // must not change.
    const std::string half = std::string(STORE_CAPACITY / 2, 'h');
    ASSERT_EQ(nvram({"-n", "set", "first=" + half}).status, 0);
    const std::string before = read_file(STAGED);
    auto r = nvram({"-n", "set", "second=" + half});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would not fit the store"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(STAGED), before);
    // Committed meanwhile by another run: the staged change no longer fits,
    // and the commit says why.
    ASSERT_EQ(nvram({"set", "other=" + half}).status, 0);
    // Plain set does not count staged changes, so other went in. Folding first in as well would
    // need both halves; the commit fails, and the batch must still be there afterwards.
    r = nvram({"commit"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("1 staged by nvram -n included"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(STAGED), before);
    EXPECT_EQ(committed().count("first"), 0u);
}

TEST(NvramStaged, TheFileIsReplacedThroughAFreshName)
{
    fresh();
    ASSERT_EQ(nvram({"-n", "set", "a=1"}).status, 0);
    // A second name of the old file keeps its bytes: the new one is a new
    // file, not the old one rewritten in place.
    const std::string link = STAGED + ".seen";
    unlink(link.c_str());
    ASSERT_EQ(::link(STAGED.c_str(), link.c_str()), 0);
    ASSERT_EQ(nvram({"-n", "set", "b=2"}).status, 0);
    EXPECT_EQ(read_file(link), std::string("set\0a=1", 8));
    EXPECT_EQ(read_file(STAGED), std::string("set\0a=1\0set\0b=2", 16));
    unlink(link.c_str());
    // No temporary file is left beside it.
    const std::string dir = STAGED.substr(0, STAGED.rfind('/'));
    const std::string base = STAGED.substr(STAGED.rfind('/') + 1);
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    for (dirent *e; (e = readdir(d)) != nullptr;) {
        std::string name = e->d_name;
        // rfind with position 0 can match only at the start, so this picks the names that begin
        // with the staged file's own.
        if (name.rfind(base, 0) == 0) {
            EXPECT_TRUE(name == base || name == base + ".lock") << name;
        }
    }
    closedir(d);
}

// Runs waiting for the lock on path, from /proc/locks ("N: -> FLOCK ...
// MAJ:MIN:INODE ...").
int lock_waiters(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) < 0)
        return -1;
    std::istringstream locks(read_file("/proc/locks"));
    // The inode is searched for with the colon before it and the space after it, so that 567 is
    // not found in a line for 5678.
    std::string inode = ":";
    inode += std::to_string(st.st_ino);
    inode += ' ';
    int n = 0;
    for (std::string line; std::getline(locks, line);)
        n += line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos;
    return n;
}

// The lock file, held by this test.
int hold_lock()
{
    // A flock lock belongs to the open file, and a child's copy of the descriptor would keep it
    // after the test closes its own. O_CLOEXEC drops that copy at exec, so the caller's close() is
    // what releases the lock.
    int fd = open(STAGED_LOCK.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    return fd;
}

TEST(NvramStaged, RunsTakeTurns)
{
    fresh();
    int fd = hold_lock();
    pid_t a = fwtest::spawn({NVRAM_TOOL, "-n", "set", "a=1"});
    pid_t b = fwtest::spawn({NVRAM_TOOL, "-n", "set", "b=2"});
    // Both runs have to be waiting before the file is changed under them. One that had read the
    // staged file before it got the lock would then write back a batch without x=9.
    EXPECT_TRUE(fwtest::wait_until([] { return lock_waiters(STAGED_LOCK) == 2; }));
    // Staged while both wait: neither may lose it, nor the other's change.
    write_file(STAGED, std::string("set\0x=9", 8));
    close(fd);
    EXPECT_EQ(fwtest::wait_status(a), 0);
    EXPECT_EQ(fwtest::wait_status(b), 0);
    ASSERT_EQ(nvram({"commit"}).status, 0);
    EXPECT_EQ(nvram({"get", "a", "get", "b", "get", "x"}).out, "1\n2\n9\n");
}

TEST(NvramStaged, RunsThatDoNotStageNorCommitNeverWaitForTheLock)
{
    fresh();
    ASSERT_EQ(nvram({"-n", "set", "a=1"}).status, 0);
    int fd = hold_lock();
    // And the staged file itself, which a run might lock instead.
    int staged = open(STAGED.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(staged, LOCK_EX), 0);
    // The order matters: -n get c finds the c that the set before it committed, and restore comes
    // last because it drops the batch.
    for (std::vector<std::string> args : {std::vector<std::string>{"get", "wl0_ssid"}, {"show"}, {"set", "c=3"},
                                          {"-n", "get", "c"}, {"restore"}}) {
        args.insert(args.begin(), NVRAM_TOOL);
        pid_t pid = fwtest::spawn(args, "/dev/null", "/dev/null");
        int status = 0;
        // Polls with WNOHANG, so that a run stuck on the lock shows up as a failure and does not
        // hang the test; it is then killed and reaped below.
        bool ended = fwtest::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        EXPECT_TRUE(ended) << args[1] << " waited for the lock";
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[1];
    }
    close(staged);
    close(fd);
    // restore dropped the batch.
    EXPECT_FALSE(fwtest::file_exists(STAGED));
}

// What can stand at the staged file's path in place of a file nvram saved.
enum class damage { cut, directory, fifo, dangling_symlink, symlink_to_file, foreign_owner };

// what also becomes the test's name, so it must stay unique once its other characters are turned
// into underscores.
struct damage_case {
    const char *what;
    damage kind;
};

const damage_case DAMAGE[] = {
    {"cut mid-word", damage::cut},
    {"a directory", damage::directory},
    {"a FIFO", damage::fifo},
    {"a dangling symlink", damage::dangling_symlink},
    {"a symlink to a file", damage::symlink_to_file},
    {"owned by another user", damage::foreign_owner},
};

// A complete change of 11 bytes, the final NUL included. If nvram took in any part of the damage
// that holds it, evil would turn up in the store.
const std::string EVIL = std::string("set\0evil=1", 11);
const std::string TARGET = STAGED + ".target";

// A file owned by another user than this one: made for the test outside
// the sandbox, or one of the machine's own; "" when there is none.
std::string foreign_file()
{
    for (const char *path : {FOREIGN_FILE, "/etc/passwd"}) {
        struct stat st;
        // The machine's own file serves only when the test does not run as its owner.
        if (stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != geteuid())
            return path;
    }
    return "";
}

// Puts the damage in place; false when it cannot be made here.
bool make_damage(damage kind)
{
    unlink(TARGET.c_str());
    switch (kind) {
    case damage::cut:
        // The 12 bytes stop short of a final NUL, so the last word is cut inside wl0_ssid. The
        // whole change before it must be left out too.
        write_file(STAGED, EVIL + std::string("\0unset\0wl0_s", 12));
        return true;
    case damage::directory:
        // The file inside keeps a plain rmdir from removing the directory. The comma makes the
        // result true once mkdir has succeeded.
        return mkdir(STAGED.c_str(), 0700) == 0 && (write_file(STAGED + "/set", EVIL), true);
    case damage::fifo:
        return mkfifo(STAGED.c_str(), 0600) == 0;
    case damage::dangling_symlink:
        return symlink(TARGET.c_str(), STAGED.c_str()) == 0;
    case damage::symlink_to_file:
        write_file(TARGET, EVIL);
        return symlink(TARGET.c_str(), STAGED.c_str()) == 0;
    case damage::foreign_owner: {
        const std::string foreign = foreign_file();
        // A bind mount of a file needs an existing file to be mounted on.
        write_file(STAGED, "");
        return !foreign.empty() && mount(foreign.c_str(), STAGED.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    }
    return false;
}

// Removes whatever kind of thing stands at path, ignoring the steps that do not apply. The unmount
// comes first, as a mount point cannot be unlinked, then the file that make_damage puts into a
// directory. rmdir fails on anything but a directory, and unlink then takes the file, FIFO or
// symlink itself.
void remove_all(const std::string &path)
{
    umount2(path.c_str(), MNT_DETACH);
    unlink((path + "/set").c_str());
    if (rmdir(path.c_str()) < 0)
        unlink(path.c_str());
}

void clear_damage()
{
    remove_all(STAGED);
    remove_all(STAGED_ASIDE);
    remove_all(STAGED_LOCK);
    remove_all(STAGED_LOCK + ".bad");
    unlink(TARGET.c_str());
}

bool present(const std::string &path)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling symlink counts as present.
    return lstat(path.c_str(), &st) == 0;
}

// What nvram did to the damage: never followed, never taken in.
void expect_untouched(damage kind)
{
    auto vars = committed();
    EXPECT_EQ(vars.count("evil"), 0u);
    EXPECT_EQ(vars["wl0_ssid"], "HomeAP");
    // Writing through the dangling link would have created its target.
    if (kind == damage::dangling_symlink) {
        EXPECT_FALSE(fwtest::file_exists(TARGET));
    }
    if (kind == damage::symlink_to_file) {
        EXPECT_EQ(read_file(TARGET), EVIL);
    }
}

class NvramDamagedStaged : public ::testing::TestWithParam<damage_case> {
protected:
    void SetUp() override
    {
        fresh();
        clear_damage();
        // Gives committed() a store file to decode, and before=1 a value that restore must remove
        // and set must keep. It has to run while the staged path is still clear.
        ASSERT_EQ(nvram({"set", "before=1"}).status, 0);
        // A skip in SetUp leaves out the test body but still runs TearDown, so whatever was partly
        // put in place is cleared.
        if (!make_damage(GetParam().kind))
            GTEST_SKIP() << "no file of another user here";
    }
    void TearDown() override { clear_damage(); }
    // A bind mount can be neither removed nor moved aside: it stays, and is
    // reported again.
    bool movable() const { return GetParam().kind != damage::foreign_owner; }
};

TEST_P(NvramDamagedStaged, RestoreAlwaysRestoresAndDropsIt)
{
    ASSERT_EQ(nvram({"set", "wl0_ssid=Mine"}).status, 0);
    auto r = nvram({"restore"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(committed().count("before"), 0u);
    expect_untouched(GetParam().kind);
    if (movable()) {
        // present() and not file_exists(), so that a symlink left behind would be noticed even
        // without its target.
        EXPECT_FALSE(present(STAGED));
    }
}

TEST_P(NvramDamagedStaged, SetAndGetLeaveItAlone)
{
    auto r = nvram({"set", "c=3", "get", "before"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\n");
    // Nothing is reported, as neither set nor get has a use for the staged file.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(committed()["c"], "3");
    expect_untouched(GetParam().kind);
    EXPECT_TRUE(present(STAGED));
    r = nvram({"get", "wl0_ssid"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "HomeAP\n");
    EXPECT_EQ(r.err, "");
}

TEST_P(NvramDamagedStaged, CommitReportsItSetsItAsideAndCommitsTheRest)
{
    auto r = nvram({"set", "c=3", "commit"});
    // The status is 1 because staged changes were lost, although the run's own c=3 is committed.
    // Once the damage is moved aside, the next commit finds nothing to report.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(STAGED), std::string::npos) << r.err;
    EXPECT_EQ(committed()["c"], "3");
    expect_untouched(GetParam().kind);
    if (movable()) {
        EXPECT_TRUE(present(STAGED_ASIDE));
        r = nvram({"commit"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST_P(NvramDamagedStaged, StagingReportsItSetsItAsideAndStagesTheRun)
{
    auto r = nvram({"-n", "set", "d=4"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(STAGED), std::string::npos) << r.err;
    expect_untouched(GetParam().kind);
    // Where the damage stays in place, whether d was staged is left unchecked.
    if (movable()) {
        r = nvram({"commit"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(committed()["d"], "4");
        expect_untouched(GetParam().kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NvramDamagedStaged, ::testing::ValuesIn(DAMAGE),
                         [](const auto &info) {
                             std::string name = info.param.what;
                             // Test names may hold only letters, digits and underscores, so "cut
                             // mid-word" becomes cut_mid_word. The cast is needed because isalnum
                             // is undefined for negative values of char.
                             for (char &c : name)
                                 c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(NvramStaged, ADamagedLockFileIsSetAside)
{
    fresh();
    clear_damage();
    unlink(STAGED_LOCK.c_str());
    ASSERT_EQ(mkdir(STAGED_LOCK.c_str(), 0700), 0);
    auto r = nvram({"-n", "set", "a=1"});
    // Unlike damage to the staged file, this loses no changes: the run names the lock file on
    // standard error but succeeds, and a is staged.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(STAGED_LOCK), std::string::npos) << r.err;
    ASSERT_EQ(nvram({"commit"}).status, 0);
    EXPECT_EQ(committed()["a"], "1");
    clear_damage();
}

} // namespace
