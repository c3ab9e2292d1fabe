// SPDX-License-Identifier: ISC
// The daemon end to end in the sandbox: the test build of timerd, whose
// probe procedures (ids 21-24, and 0) log every start, run and control
// message they see.
#include "fw_test.h"
#include <fwsys/timerproc_msg.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace fwtest;

namespace {

// Runs under qemu on shared machines take their time.
constexpr std::chrono::seconds PATIENCE{60};
// Truncated at every spawn, so what an earlier daemon wrote before that is gone.
const std::string ERR_FILE = "/tmp/timerd.err";

using fields = std::map<std::string, std::string>;

// The probe log's lines of one kind ("init", "msg", "run") as key=value maps.
std::vector<fields> probe_lines(const std::string &kind)
{
    std::vector<fields> out;
    std::istringstream in(read_file(TIMERD_PROBE_LOG));
    // Reads the whole log afresh at each call, which lets wait_until poll it for new lines.
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != kind)
            continue;
        fields f;
        while (words >> word) {
            const size_t eq = word.find('=');
            // "pid=12" becomes f["pid"] = "12". A word without '=' would map to itself, as npos +
            // 1 wraps to 0.
            f[word.substr(0, eq)] = word.substr(eq + 1);
        }
        out.push_back(f);
    }
    return out;
}

// Values are compared as text, so numbers must be given as the probes print them; lines without
// the key are passed over.
std::vector<fields> lines_with(const std::string &kind, const std::string &key, const std::string &value)
{
    std::vector<fields> out;
    for (const fields &f : probe_lines(kind)) {
        if (f.count(key) && f.at(key) == value)
            out.push_back(f);
    }
    return out;
}

// The message's bytes as they lie in memory, in the machine's own byte order. The explicit length
// keeps the zero bytes in the string.
std::string header(uint32_t reserved, int32_t id, uint32_t control, uint32_t payload_len)
{
    const timerproc_msg msg{reserved, id, control, payload_len};
    return std::string(reinterpret_cast<const char *>(&msg), sizeof msg);
}

// Wraps at 256: index 36 gives 255 and index 37 gives 6. Neighbouring bytes differ, so a payload
// taken from the wrong offset tends to show in its sum.
unsigned char pattern(size_t i)
{
    return static_cast<unsigned char>(i * 7 + 3);
}

// A datagram of size bytes: the header (cut when size is shorter), then
// pattern bytes.
std::string datagram(uint32_t reserved, int32_t id, uint32_t control, uint32_t payload_len, size_t size)
{
    std::string d = header(reserved, id, control, payload_len);
    for (size_t i = 0; d.size() < size; ++i)
        d.push_back(static_cast<char>(pattern(i)));
    // Matters only below the header's 16 bytes: for size 8 the loop adds nothing and half the
    // header is cut off. For size 30 the loop has already added 14 pattern bytes.
    d.resize(size);
    return d;
}

// The sum log_message prints for an intact payload of n bytes; for n = 8 it is 220.
unsigned pattern_sum(size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += pattern(i);
    return sum;
}

// Sends by path, so the datagram reaches whichever daemon's socket now stands there. A failed
// ASSERT returns from this helper only; the calling test goes on, already marked as failed.
void send_datagram(const std::string &bytes)
{
    const int sock = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr starts zeroed and the last byte is never written, so the path stays terminated.
    strncpy(addr.sun_path, TIMERPROC_SOCKET, sizeof addr.sun_path - 1);
    const ssize_t sent = sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    close(sock);
    ASSERT_EQ(sent, static_cast<ssize_t>(bytes.size())) << strerror(errno);
}

// A header without payload. Tests pass a distinct reserved value to find their own message again
// in the probe log.
void send_control(int32_t id, uint32_t control, uint32_t reserved = 0)
{
    send_datagram(header(reserved, id, control, 0));
}

bool process_gone(pid_t pid)
{
    // Signal 0 is not delivered, it only checks the pid. Other errors, such as EPERM, mean that
    // the process exists.
    return kill(pid, 0) < 0 && errno == ESRCH;
}

// The state letter of /proc/PID/stat ('T': stopped), or 0.
char process_state(pid_t pid)
{
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name in parentheses may itself hold spaces or ')', so the last ')' is the one
    // that closes it; the state follows after one space.
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : 0;
}

// Asleep in the loop's one-second wait for a datagram: in select, which
// the kernel names after what it inlined (poll_schedule_timeout on some,
// do_select on others).
bool waiting_for_datagrams(pid_t pid)
{
    const std::string wchan = read_file("/proc/" + std::to_string(pid) + "/wchan");
    return process_state(pid) == 'S' &&
           (wchan.find("poll_schedule_timeout") != std::string::npos || wchan.find("do_select") != std::string::npos);
}

// Gives each test a fresh probe log and no gate, and afterwards ends every daemon listed in
// daemons. start() fills that list and stop() empties it, so a test may call stop() itself between
// rounds.
class Daemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The probes append to the log, so lines left by an earlier test would satisfy this one's
        // waits.
        unlink(TIMERD_PROBE_LOG);
        unlink(TIMERD_PROBE_GATE);
    }

    void TearDown() override
    {
        stop();
    }

    void stop()
    {
        // Goes first: forked runs are not in daemons and would stay in their gate loop after their
        // parent is killed.
        unlink(TIMERD_PROBE_GATE);
        for (pid_t pid : daemons) {
            kill(pid, SIGKILL);
            // Reaps the daemon, so that it does not turn up among zombies() later.
            wait_status(pid);
        }
        // A second stop(), as from TearDown, must not signal pids that have been reaped.
        daemons.clear();
        unlink(TIMERPROC_SOCKET);
    }

    // Starts the test build and waits until its table is set up.
    pid_t start()
    {
        const pid_t pid = spawn({TIMERD_PROBE}, "", ERR_FILE);
        daemons.push_back(pid);
        // Looks for this daemon's own pid, as the log may hold the init line of an earlier one.
        const bool started = wait_until(
            [&] { return !lines_with("init", "pid", std::to_string(pid)).empty() || process_gone(pid); }, PATIENCE);
        // The wait also ends when the process is gone, so the line is looked for again. EXPECT,
        // because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(started && !lines_with("init", "pid", std::to_string(pid)).empty()) << read_file(ERR_FILE);
        return pid;
    }

    // Only children not yet reaped belong here, as stop() kills and waits for each.
    std::vector<pid_t> daemons;
};

// A plain bind would leave the socket with mode 0777, 0775 or 0755 under these three masks, so
// 0600 each time shows that the result does not depend on the inherited one.
TEST_F(Daemon, ReplacesTheSocketFileWithOneOnlyItsUserMaySendTo)
{
    for (mode_t inherited : {0000, 0002, 0022}) {
        SCOPED_TRACE(inherited);
        write_file(TIMERPROC_SOCKET, "left behind");
        chmod(TIMERPROC_SOCKET, 0666);
        // The mask passes to the daemon through fork and exec, so it is changed around start() and
        // put back for the test's own files.
        const mode_t mine = umask(inherited);
        const pid_t pid = start();
        umask(mine);

        // Bound before the procedures were registered.
        EXPECT_EQ(lines_with("init", "pid", std::to_string(pid)).at(0).at("socket"), "1");
        struct stat st;
        ASSERT_EQ(stat(TIMERPROC_SOCKET, &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // Masks out the file type bits, which st_mode holds too.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        stop();
    }
}

TEST_F(Daemon, SecondDaemonTakesOverTheSocketPath)
{
    const pid_t first = start();
    const pid_t second = start();
    // Both daemons are alive here; the pid in the log tells which of them got the message.
    send_control(21, 0, 7);
    ASSERT_TRUE(wait_until([] { return !lines_with("msg", "reserved", "7").empty(); }, PATIENCE));
    EXPECT_EQ(lines_with("msg", "reserved", "7").at(0)["pid"], std::to_string(second));
    EXPECT_FALSE(process_gone(first));
}

// payload_len is what the header announces and size is what is really sent; most cases set them at
// odds.
struct datagram_case {
    const char *name;
    int32_t id;
    uint32_t payload_len;
    size_t size;
    bool accepted;
};

// Each datagram is followed by a valid one for another procedure; once that
// has been handled, the one before it has been handled or dropped.
TEST_F(Daemon, AcceptsOnlyWholeDatagramsForAProcedure)
{
    // Of 512 bytes kept, 16 are the header, so 496 is the largest payload that fits and 497 the
    // first that does not. The two largest lengths would wrap if the header size were added in 32
    // bits: 2^32 - 16 becomes 0 and 2^32 - 1 becomes 15.
    const datagram_case cases[] = {
        {"8 bytes", 21, 0, 8, false},
        {"15 bytes", 21, 0, 15, false},
        {"16 bytes without payload", 21, 0, 16, true},
        {"16 bytes announcing 1 byte", 21, 1, 16, false},
        {"30 bytes announcing 8", 21, 8, 30, true},
        {"600 bytes announcing 400: cut to 512", 21, 400, 600, true},
        {"600 bytes announcing 496", 21, 496, 600, true},
        {"600 bytes announcing 497", 21, 497, 600, false},
        {"600 bytes announcing 584", 21, 584, 600, false},
        {"announcing 2^32 - 16", 21, 0xFFFFFFF0u, 600, false},
        {"announcing 2^32 - 1", 21, 0xFFFFFFFFu, 600, false},
        {"id 0", 0, 0, 16, false},
        {"no procedure has the id", 99, 0, 16, false},
    };
    const pid_t pid = start();
    // Travels in the reserved field: the 13 cases use 1 to 13 and their markers 1001 to 1013, so
    // no two messages share a value.
    uint32_t tag = 0;
    for (const datagram_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent = std::to_string(++tag);
        const std::string marker = std::to_string(1000 + tag);
        send_datagram(datagram(tag, c.id, 0, c.payload_len, c.size));
        send_control(22, 0, 1000 + tag);
        ASSERT_TRUE(wait_until([&] { return !lines_with("msg", "reserved", marker).empty(); }, PATIENCE));
        const std::vector<fields> got = lines_with("msg", "reserved", sent);
        // Must come after the marker was seen; before that, an empty result could just mean not
        // handled yet. It also guards got[0] below.
        ASSERT_EQ(got.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(got[0].at("pid"), std::to_string(pid));
            EXPECT_EQ(got[0].at("id"), "21");
            EXPECT_EQ(got[0].at("len"), std::to_string(c.payload_len));
            // Shows that the payload starts right after the header and that bytes beyond the
            // announced length are left out.
            EXPECT_EQ(got[0].at("sum"), std::to_string(pattern_sum(c.payload_len)));
        }
    }
    // The test build does register a probe with id 0, so a message let through would have been
    // logged.
    EXPECT_TRUE(lines_with("msg", "id", "0").empty());
}

TEST_F(Daemon, RunsInItsOwnProcessWithTheParam)
{
    const pid_t pid = start();
    // Without TIMERPROC_FORK the run stays in the daemon, hence the same pid and busy=1 below. The
    // bits above the low 16 hold 0x42, which comes back as param 66.
    send_control(23, TIMERPROC_IMMEDIATE | 0x420000u | TIMERPROC_ONCE);
    ASSERT_TRUE(wait_until([] { return !lines_with("run", "id", "23").empty(); }, PATIENCE));
    const fields run = lines_with("run", "id", "23").at(0);
    EXPECT_EQ(run.at("pid"), std::to_string(pid));
    EXPECT_EQ(run.at("busy"), "1");
    EXPECT_EQ(run.at("param"), "66");
}

TEST_F(Daemon, ForkedRunsRepeatEverySecondEachInAChildOfItsOwn)
{
    const pid_t pid = start();
    send_control(22, TIMERPROC_FORK | TIMERPROC_REPEAT | 1);
    // Two runs are the fewest that show both the repeat and a new child for each.
    ASSERT_TRUE(wait_until([] { return lines_with("run", "id", "22").size() >= 2; }, PATIENCE));
    send_control(22, 0);

    std::set<std::string> children;
    for (const fields &run : lines_with("run", "id", "22")) {
        // A pid other than the daemon's, with busy=0, marks a forked run.
        EXPECT_NE(run.at("pid"), std::to_string(pid));
        EXPECT_EQ(run.at("busy"), "0");
        children.insert(run.at("pid"));
    }
    EXPECT_EQ(children.size(), lines_with("run", "id", "22").size()) << "one child per run";
    EXPECT_TRUE(wait_until([] { return zombies().empty(); }, PATIENCE));
}

// Three children end while the daemon is stopped, so that their SIGCHLDs
// make one pending signal: one run of the handler must reap them all, as no
// other child will ever end to run it again.
TEST_F(Daemon, ChildrenThatEndTogetherAreReapedByOneSignal)
{
    const pid_t pid = start();
    // Must exist before the runs start: each child logs its line and then stays while this file is
    // there.
    write_file(TIMERD_PROBE_GATE, "");
    for (int id : {21, 23, 24})
        send_control(id, TIMERPROC_IMMEDIATE | TIMERPROC_FORK | TIMERPROC_ONCE);
    // The line is written before the child looks at the gate, so all three pids are known while
    // the children still live.
    ASSERT_TRUE(wait_until([] { return probe_lines("run").size() == 3; }, PATIENCE));
    std::vector<pid_t> children;
    for (const fields &run : probe_lines("run"))
        children.push_back(std::stoi(run.at("pid")));

    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // kill() may return before the stop has taken effect; a daemon still running could reap the
    // children one by one.
    ASSERT_TRUE(wait_until([pid] { return process_state(pid) == 'T'; }, PATIENCE));
    // Only the daemon is stopped, so its children see the gate go and end, and stay zombies until
    // it runs again.
    unlink(TIMERD_PROBE_GATE);
    ASSERT_TRUE(wait_until(
        [&] {
            const std::vector<pid_t> ended = zombies();
            return std::all_of(children.begin(), children.end(), [&](pid_t child) {
                return std::find(ended.begin(), ended.end(), child) != ended.end();
            });
        },
        PATIENCE));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    // Back asleep in its wait: the pending signal has been handled.
    ASSERT_TRUE(wait_until([pid] { return waiting_for_datagrams(pid); }, PATIENCE));
    // Checked once, without polling: the handler has had its one run, and a later one could not be
    // relied on.
    EXPECT_EQ(zombies(), std::vector<pid_t>{});
    EXPECT_FALSE(process_gone(pid));
}

TEST_F(Daemon, EndsWith251WhenNoSocketCanBeMade)
{
    // The leftover file shows, by being gone at the end, that the path is cleared before the
    // socket call.
    write_file(TIMERPROC_SOCKET, "left behind");
    // The library uses up the descriptors before main starts. The daemon is waited for here, so it
    // is kept out of daemons.
    const pid_t pid = spawn_preloaded(NO_FREE_FD_LIB, {TIMERD_PROBE}, "", ERR_FILE);

    const int status = wait_status(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 251);
    EXPECT_NE(read_file(ERR_FILE).find("AF_UNIX socket: "), std::string::npos) << read_file(ERR_FILE);
    EXPECT_FALSE(file_exists(TIMERPROC_SOCKET)) << "removed before the socket was tried";
    EXPECT_TRUE(probe_lines("init").empty());
}

// A daemon that no datagram can reach must not look like one that runs.
TEST_F(Daemon, EndsWith251WhenTheSocketCannotBeBound)
{
    // unlink() does not remove a directory, so the path stays taken and bind fails.
    ASSERT_EQ(mkdir(TIMERPROC_SOCKET, 0700), 0);
    const pid_t pid = spawn({TIMERD_PROBE}, "", ERR_FILE);
    int status = 0;
    // Polls with WNOHANG, as a daemon that wrongly keeps running would block a plain wait for
    // good. Success also reaps it, so only one still running goes into daemons.
    const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, PATIENCE);
    if (!ended)
        daemons.push_back(pid);
    // Before the assertions, which may leave the test early; stop() only unlinks and would leave
    // the directory to the next test.
    rmdir(TIMERPROC_SOCKET);
    ASSERT_TRUE(ended) << "still running, deaf";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 251);
    // rfind from position 0 tests for a prefix: the bind error must be the first thing written.
    EXPECT_EQ(read_file(ERR_FILE).rfind(std::string("timerd: bind ") + TIMERPROC_SOCKET + ": ", 0), 0u)
        << read_file(ERR_FILE);
    EXPECT_TRUE(probe_lines("init").empty());
}

} // namespace
