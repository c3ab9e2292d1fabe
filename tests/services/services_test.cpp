// SPDX-License-Identifier: ISC
// The firmware's plug-in in the sandbox with the real store: the WAN re-dial
// starts pppd (a recorder here) with the account from the store, the
// password only in the secrets files; apselect joins the simulated board's
// client to the access point the store names, or leaves a rejoiner that
// asks again until it does.
#include "board_writer.h"
#include <fwsys/confstore.h>
#include "fw_test.h"
#include <fwsys/launcher.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace fwtest;

namespace {

// Drives the services through the store: each test writes variables, commits them, starts a
// service and then looks at what it left behind. For wan_redial that is the recorder's file, the
// secrets files and the syslog; for apselect it is the simulated board's station state.
// start_service() returns 0 even when an account or protocol is refused, so the tests wait for the
// record or a log line to learn the outcome. Old records and secrets are removed before a re-dial,
// so that what is found afterwards belongs to it.
const std::string SECRETS_DIR = PPP_SECRETS_DIR;

// A failed ASSERT in a helper like this ends only the helper; the calling test is marked as failed
// but goes on.
void set_store(const char *name, const char *value)
{
    ASSERT_EQ(nvram_set(name, value), 0);
}

void commit()
{
    ASSERT_EQ(nvram_commit(), 0);
}

std::string redial_and_record()
{
    // Without this, the wait below would be satisfied by the record of an earlier start. The
    // recorder renames its finished file into place, so once the file exists it can be read whole.
    remove(PPPD_RECORD);
    EXPECT_EQ(start_service("wan_redial"), 0);
    EXPECT_TRUE(wait_until([] { return file_exists(PPPD_RECORD); })) << "pppd was not started";
    return read_file(PPPD_RECORD);
}

// Searches everything logged so far, including lines from earlier steps of the same test.
bool logged(const std::string &text)
{
    for (const std::string &line : syslog_lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

mode_t mode_of(const std::string &path)
{
    struct stat st {};
    // Keeps the permission bits and drops the file type. A path that cannot be examined gives 0,
    // and a symlink gives the mode of its target.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WanRedial, StartsPppdWithTheAccountAndKeepsThePasswordInTheSecretsFiles)
{
    // Quotes and backslashes must reach pppd's parser as themselves.
    set_store("wan_proto", "pppoe");
    set_store("wan_hwname", "wan0");
    set_store("pppoe_username", "user \"one\"\\x");
    set_store("pppoe_passwd", "pa ss\"\\word");
    commit();

    // As the re-dial child may hold one that is not close-on-exec.
    int held = open("/dev/null", O_RDONLY);
    // The recorder counts descriptors from 3 up as handed over, so the one held open here has to
    // lie in that range to prove anything.
    ASSERT_GE(held, 3);
    std::string record = redial_and_record();
    close(held);
    // The record has one argument per line, so a newline on each side matches a whole argument.
    EXPECT_NE(record.find("\nnic-wan0\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nuser\nuser \"one\"\\x\n"), std::string::npos) << record;
    // Looks only for the end of the password, which has no quote or backslash in it and so would
    // be found however the rest was escaped.
    EXPECT_EQ(record.find("word"), std::string::npos) << "password on the command line: " << record;
    EXPECT_NE(record.find("blocked=0 session_leader=1 null_streams=1 handed_descriptors=0"), std::string::npos)
        << record;

    for (const char *name : {"/pap-secrets", "/chap-secrets"}) {
        // Client, server, secret and addresses, where * allows any server and any address. In the
        // file the user reads "user \"one\"\\x": each quote and backslash has gained one
        // backslash.
        EXPECT_EQ(read_file(SECRETS_DIR + name), "\"user \\\"one\\\"\\\\x\" * \"pa ss\\\"\\\\word\" *\n");
        EXPECT_EQ(mode_of(SECRETS_DIR + name), 0600u);
    }
}

// One word of a secrets file as pppd reads it back: quoted, '"' and '\'
// escaped.
std::string secrets_word(const std::string &text)
{
    std::string word = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            word += '\\';
        word += c;
    }
    return word + "\"";
}

size_t refusals()
{
    // A count rather than a yes or no, so that a caller can tell a new refusal from those already
    // in the log.
    size_t n = 0;
    for (const std::string &line : syslog_lines())
        n += line.find("cannot write the PPP secrets") != std::string::npos;
    return n;
}

// Re-dials with the account; true when pppd was started, false when the
// account was refused.
bool redial_with(const std::string &user, const std::string &password)
{
    set_store("wan_proto", "pppoe");
    set_store("wan_hwname", "wan0");
    set_store("pppoe_username", user.c_str());
    set_store("pppoe_passwd", password.c_str());
    commit();
    // The record and both secrets files go before the start, so any of them that exists afterwards
    // was made by this attempt.
    remove(PPPD_RECORD);
    remove((SECRETS_DIR + "/pap-secrets").c_str());
    remove((SECRETS_DIR + "/chap-secrets").c_str());
    const size_t refused_before = refusals();
    EXPECT_EQ(start_service("wan_redial"), 0);
    // Ends on either outcome: the recorder's file, or one more refusal than before. Waiting for
    // the record alone would run into the timeout for each refused account.
    EXPECT_TRUE(wait_until([&] { return file_exists(PPPD_RECORD) || refusals() > refused_before; }));
    return file_exists(PPPD_RECORD);
}

TEST(WanRedial, AcceptsOnlyAccountsThatPppdReadsBackAsThemselves)
{
    // In "\xFFuser" the escape ends at u, which is not a hex digit, so this is the single byte
    // 0xFF followed by "user".
    struct account {
        const char *what;
        std::string user;
        std::string password;
        bool accepted;
    } accounts[] = {
        // pppd would send the first word of the file instead, in clear.
        {"a password naming a file", "user", "@/etc/passwd", false},
        {"a password naming a relative file", "user", "@/x", false},
        {"a line break", "user", "line\nuser2 * secret *", false},
        {"a control byte in the user", "us\ter", "pw", false},
        {"an @ without a slash", "user", "@x", true},
        {"@/ inside", "user", "x@/y", true},
        {"a user beginning with @/", "@/etc/passwd", "pw", true},
        {"quotes", "u\"s'er", "p\"a'ss", true},
        {"backslashes", "u\\ser\\", "\\pass\\", true},
        {"comment signs", "#user", "#pass # x", true},
        {"byte 0xFF", "\xFFuser", "pa\xFF", true},
        {"leading dashes", "-user", "--pass", true},
        {"an empty password", "user", "", true},
    };
    for (const account &a : accounts) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(redial_with(a.user, a.password), a.accepted);
        if (a.accepted) {
            for (const char *name : {"/pap-secrets", "/chap-secrets"})
                EXPECT_EQ(read_file(SECRETS_DIR + name),
                          secrets_word(a.user) + " * " + secrets_word(a.password) + " *\n");
            // The user name is the value of pppd's "user", whatever it begins with.
            EXPECT_NE(read_file(PPPD_RECORD).find("\nuser\n" + a.user + "\n"), std::string::npos);
        } else {
            // The missing file shows that the account was refused before anything was published,
            // as redial_with() had removed the old one.
            EXPECT_TRUE(logged("cannot write the PPP secrets"));
            EXPECT_FALSE(file_exists(SECRETS_DIR + "/pap-secrets"));
        }
    }
}

TEST(WanRedial, WritesSecretsOnlyIntoADirectoryOfItsOwnClosedToOthers)
{
    const std::string elsewhere = SECRETS_DIR + "-elsewhere";
    // A directory that would itself be acceptable, so the symlink row can only be refused because
    // of the link.
    mkdir(elsewhere.c_str(), 0700);
    struct layout {
        const char *what;
        // The rows call chmod() after mkdir() because mkdir() applies the umask, which could take
        // away the very group and other bits under test.
        std::function<void()> make;
        mode_t mode; // of the directory once written; 0: refused
    } layouts[] = {
        {"missing: made 0700", [] {}, 0700},
        {"0755", [] { mkdir(SECRETS_DIR.c_str(), 0700); chmod(SECRETS_DIR.c_str(), 0755); }, 0755},
        {"writable by others", [] { mkdir(SECRETS_DIR.c_str(), 0700); chmod(SECRETS_DIR.c_str(), 0777); }, 0},
        {"writable by the group", [] { mkdir(SECRETS_DIR.c_str(), 0700); chmod(SECRETS_DIR.c_str(), 0770); }, 0},
        {"a symlink to a directory", [&] { symlink(elsewhere.c_str(), SECRETS_DIR.c_str()); }, 0},
        {"a file", [] { write_file(SECRETS_DIR, "x"); }, 0},
    };
    for (const layout &l : layouts) {
        SCOPED_TRACE(l.what);
        // Each row starts from nothing. A symlink is removed itself, not followed, so elsewhere
        // survives its row.
        std::filesystem::remove_all(SECRETS_DIR);
        l.make();
        EXPECT_EQ(redial_with("user", "pw"), l.mode != 0);
        EXPECT_FALSE(file_exists(elsewhere + "/pap-secrets"));
        if (l.mode != 0) {
            // An accepted directory keeps the mode it had: 0755 is not narrowed to 0700.
            EXPECT_EQ(mode_of(SECRETS_DIR), l.mode);
        } else {
            EXPECT_TRUE(logged("cannot write the PPP secrets"));
        }
    }
    std::filesystem::remove_all(SECRETS_DIR);
    std::filesystem::remove_all(elsewhere);
}

TEST(WanRedial, LeavesOtherWritersTemporaryFilesAlone)
{
    std::filesystem::remove_all(SECRETS_DIR);
    mkdir(SECRETS_DIR.c_str(), 0700);
    // Another writer's file being filled, at a name a writer of its own
    // could pick: it must neither be taken over nor published.
    for (const char *name : {"/.pap-secrets.new", "/.chap-secrets.new"})
        write_file(SECRETS_DIR + name, "\"half\" * \"writ");
    ASSERT_TRUE(redial_with("user", "pw"));
    for (const char *name : {"/.pap-secrets.new", "/.chap-secrets.new"})
        EXPECT_EQ(read_file(SECRETS_DIR + name), "\"half\" * \"writ");
    // The full listing must be the two planted files and the two real ones, which also shows that
    // the writer left no temporary file of its own. It is sorted because directory order is
    // unspecified.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(SECRETS_DIR))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".chap-secrets.new", ".pap-secrets.new", "chap-secrets", "pap-secrets"}));
    std::filesystem::remove_all(SECRETS_DIR);
}

TEST(WanRedial, StartsNothingForAnUnsupportedProtocol)
{
    set_store("wan_proto", "pptp");
    commit();
    remove(PPPD_RECORD);
    EXPECT_EQ(start_service("wan_redial"), 0);
    // Waits for the refusal first; checked right after the start, a missing record could just mean
    // that pppd had not run yet.
    EXPECT_TRUE(wait_until([] { return logged("\"pptp\" is not supported"); }));
    EXPECT_FALSE(file_exists(PPPD_RECORD));
}

TEST(Apselect, TheClientJoinsOnlyAnAccessPointOnTheAirOnThatChannel)
{
    // Two networks are on the air. The first row below names the second of them, with its BSSID in
    // lower case, and connects; each other row changes one value, the channel, the last BSSID
    // digit or the SSID, and must not.
    fwboard::set_scan({{{"02:00:00:00:00:01", 1, "Other"}, {"02:1A:2B:3C:4D:5E", 11, "UplinkNet"}}});
    struct row {
        const char *bssid;
        const char *channel;
        const char *ssid;
        const char *state;
    } rows[] = {
        {"02:1a:2b:3c:4d:5e", "11", "UplinkNet", "connected\n"},
        {"02:1A:2B:3C:4D:5E", "6", "UplinkNet", "disconnected\n"},
        {"02:1A:2B:3C:4D:5F", "11", "UplinkNet", "disconnected\n"},
        {"02:1A:2B:3C:4D:5E", "11", "Uplink", "disconnected\n"},
    };
    for (const row &r : rows) {
        set_store("apselect", r.bssid);
        set_store("apcli_channel", r.channel);
        set_store("apcli_ssid", r.ssid);
        commit();
        // Succeeds even when the client ends up disconnected. The state is read at once, without
        // polling, so the join has to be settled by the time this returns.
        EXPECT_EQ(restart_service("apselect"), 0);
        EXPECT_EQ(read_file(fwboard::dir() + "/wlan_sta"), r.state) << r.bssid << " " << r.channel << " " << r.ssid;
    }
}

// The rejoiner by its name, as the plug-in finds it; 0 when none runs.
pid_t rejoiner()
{
    for (const auto &e : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = e.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = read_file("/proc/" + pid + "/stat");
        if (read_file("/proc/" + pid + "/comm") == "wlan_rejoin\n" && stat.find(") Z ") == std::string::npos)
            return std::stoi(pid);
    }
    return 0;
}

std::vector<std::string> open_descriptors(pid_t pid)
{
    std::vector<std::string> fds;
    for (const auto &e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        fds.push_back(e.path().filename());
    std::sort(fds.begin(), fds.end());
    return fds;
}

// This process's children still in its process group.
int children_in_my_group()
{
    int found = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = e.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = read_file("/proc/" + pid + "/stat");
        const size_t paren = stat.rfind(')');
        int parent = 0, group = 0;
        char state = 0;
        if (paren != std::string::npos && sscanf(stat.c_str() + paren + 1, " %c %d %d", &state, &parent, &group) == 3 &&
            parent == getpid() && group == getpgrp())
            ++found;
    }
    return found;
}

// The rejoiner is the test's child (the plug-in runs in this process): how
// it ended, once it has.
bool ended(pid_t pid, int *status)
{
    return waitpid(pid, status, WNOHANG) == pid;
}

TEST(Apselect, AJoinThatDidNotAssociateIsLoggedAndAskedAgainUntilTheClientAssociates)
{
    const std::vector<fwboard::access_point> neighbours{{"02:00:00:00:00:01", 1, "Other"}};
    fwboard::set_scan({neighbours});
    set_store("apselect", "02:1A:2B:3C:4D:5E");
    set_store("apcli_channel", "11");
    set_store("apcli_ssid", "UplinkNet");
    commit();

    EXPECT_EQ(restart_service("apselect"), 0);
    // The init kills the change's process group the moment the change
    // ends: the rejoiner has left it before the join returns.
    EXPECT_EQ(children_in_my_group(), 0);
    EXPECT_EQ(read_file(fwboard::dir() + "/wlan_sta"), "disconnected\n");
    EXPECT_TRUE(logged("apselect: not associated with 02:1A:2B:3C:4D:5E on channel 11 after 4 tries"));
    const pid_t first = rejoiner();
    ASSERT_GT(first, 0) << "no rejoiner";
    // Out of the change's process group, holding nothing of its parent's
    // (a store file would keep /data from being unmounted at the reboot).
    EXPECT_EQ(getsid(first), first);
    EXPECT_EQ(open_descriptors(first), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(first) + "/cwd"), "/");

    // The next join replaces it: its SIGTERM (the reboot's too) ends it.
    EXPECT_EQ(restart_service("apselect"), 0);
    int status = 0;
    EXPECT_TRUE(wait_until([&] { return ended(first, &status); }));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    const pid_t second = rejoiner();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);

    // The access point comes on the air: the rejoiner joins, then ends.
    std::vector<fwboard::access_point> on_air = neighbours;
    on_air.push_back({"02:1A:2B:3C:4D:5E", 11, "UplinkNet"});
    fwboard::set_scan({on_air});
    EXPECT_TRUE(wait_until([&] { return ended(second, &status); }, std::chrono::seconds(60)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(fwboard::dir() + "/wlan_sta"), "connected\n");
    EXPECT_EQ(rejoiner(), 0);
}

} // namespace
