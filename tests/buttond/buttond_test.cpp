// SPDX-License-Identifier: ISC
// buttond end to end, in the sandbox: the real support library reads the
// simulated board's button, the real nvram command restores the store, and
// the sandbox's process 1 records the reboot requests.
#include "board_writer.h"
#include "fw_test.h"
#include "store_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace fwtest;

namespace {

const std::string ERR_FILE = "/tmp/buttond.err";
const std::string RESTORE_MESSAGE = "Restore to factory default.\n";
const std::string REBOOT_MESSAGE = "Reboot\n";

// A press must span at least one idle tick (500 ms) to be seen.
constexpr auto SHORT_PRESS = std::chrono::seconds(1);

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string nvram_show()
{
    std::string out;
    EXPECT_EQ(run({NVRAM_DIR "/nvram", "show"}, &out), 0);
    return out;
}

// The factory defaults as `nvram show` prints them: the list's variables in
// name order.
std::vector<std::string> factory_defaults()
{
    std::vector<std::string> vars;
    for (const auto &line : lines_of(read_file(DEFAULTS_LIST))) {
        if (!line.empty() && line[0] != '#')
            vars.push_back(line);
    }
    std::sort(vars.begin(), vars.end(), [](const std::string &a, const std::string &b) {
        return a.substr(0, a.find('=')) < b.substr(0, b.find('='));
    });
    return vars;
}

// The SIGTERMs that process 1 received from sender.
std::vector<signal_record> sigterms_from(pid_t sender)
{
    std::vector<signal_record> records;
    for (const auto &r : init_signals()) {
        if (r.name == "SIGTERM" && r.sender == sender)
            records.push_back(r);
    }
    return records;
}

// Field `index` (1-based, as in proc(5)) of /proc/PID/stat.
long stat_field(pid_t pid, int index)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= index; ++i)
        rest >> field;
    return atol(field.c_str());
}

// An exclusive flock on path, as another process of the firmware holds it,
// let go at the latest when the test ends.
class held_lock {
public:
    explicit held_lock(const char *path) : fd_(open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(flock(fd_, LOCK_EX), 0) << path;
    }
    ~held_lock() { release(); }
    held_lock(const held_lock &) = delete;
    held_lock &operator=(const held_lock &) = delete;

    void release()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class Buttond : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The monitor finds the restore command through PATH, as on the board.
        const char *inherited = getenv("PATH");
        const std::string path = std::string(NVRAM_DIR) + ":" + (inherited ? inherited : "/usr/bin:/bin");
        setenv("PATH", path.c_str(), 1);
    }

    void SetUp() override { fwboard::set_button(false); }

    void TearDown() override
    {
        for (pid_t pid : pids_named("buttond"))
            kill(pid, SIGKILL);
        EXPECT_TRUE(wait_until([] { return pids_named("buttond").empty(); }));
    }

    // Starts buttond, which must end at once with status 0 and leave the
    // monitor running; returns the monitor's pid.
    pid_t start(const std::string &preload = "")
    {
        const pid_t started = preload.empty() ? spawn({BUTTOND_PATH}, "", ERR_FILE)
                                              : spawn_preloaded(preload, {BUTTOND_PATH}, "", ERR_FILE);
        int status = -1;
        EXPECT_TRUE(wait_until([&] { return waitpid(started, &status, WNOHANG) == started; }));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::vector<pid_t> monitors;
        EXPECT_TRUE(wait_until([&] { return (monitors = pids_named("buttond")).size() == 1; }));
        return monitors.empty() ? -1 : monitors.front();
    }

    static std::string messages() { return read_file(ERR_FILE); }

    // Presses and releases the button until cond holds: a press that falls
    // between two idle ticks goes unseen, and on a loaded machine a second
    // can pass without a tick.
    static bool short_press_until(const std::function<bool()> &cond)
    {
        return wait_until([&] {
            fwboard::set_button(true);
            std::this_thread::sleep_for(SHORT_PRESS);
            fwboard::set_button(false);
            return wait_until(cond, std::chrono::seconds(3));
        }, std::chrono::seconds(60));
    }
};

TEST_F(Buttond, StartedProcessEndsAtOnceAndTheMonitorRunsOnInItsOwnSession)
{
    const pid_t monitor = start();
    ASSERT_GT(monitor, 0);
    EXPECT_TRUE(wait_until([&] { return stat_field(monitor, 4) == 1; })) << "not reparented to process 1";
    EXPECT_TRUE(wait_until([&] { return stat_field(monitor, 6) == monitor; })) << "not a session leader";
    EXPECT_EQ(messages(), "");
    EXPECT_TRUE(sigterms_from(monitor).empty());
}

TEST_F(Buttond, StartedProcessEndsWithZeroAlsoWhenNoMonitorCanBeMade)
{
    const pid_t started = fork();
    if (started == 0) {
        const int err = open(ERR_FILE.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        execl(DENY_FORK_EXEC, DENY_FORK_EXEC, BUTTOND_PATH, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = -1;
    ASSERT_TRUE(wait_until([&] { return waitpid(started, &status, WNOHANG) == started; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(messages(), "");
    EXPECT_TRUE(pids_named("buttond").empty());
}

TEST_F(Buttond, ShortPressRequestsARebootFromProcessOne)
{
    const std::string store_before = nvram_show();
    const pid_t monitor = start();
    ASSERT_TRUE(short_press_until([&] { return !sigterms_from(monitor).empty(); }));
    ASSERT_TRUE(wait_until([] { return messages().find(REBOOT_MESSAGE) == 0; })) << messages();
    for (const auto &line : lines_of(messages()))
        EXPECT_EQ(line + "\n", REBOOT_MESSAGE);
    EXPECT_EQ(nvram_show(), store_before);
}

// The store's writers' lock is held while the button is pressed, so the
// restore command waits for it: until it is let go, the reboot must not
// have been asked for.
TEST_F(Buttond, LongPressRestoresTheFactoryDefaultsThenRequestsAReboot)
{
    ASSERT_EQ(run({NVRAM_DIR "/nvram", "set", "button_test=committed", "commit"}), 0);
    ASSERT_NE(nvram_show().find("button_test=committed\n"), std::string::npos);
    held_lock store_writers(STORE_LOCK);

    const pid_t monitor = start();
    fwboard::set_button(true);
    ASSERT_TRUE(wait_until([] { return messages() == RESTORE_MESSAGE; })) << messages();
    ASSERT_TRUE(wait_until([] { return !pids_named("nvram").empty(); }));
    EXPECT_FALSE(wait_until([&] { return !sigterms_from(monitor).empty(); }, std::chrono::seconds(1)))
        << "reboot asked for while the restore command runs";
    store_writers.release();

    ASSERT_TRUE(wait_until([&] { return sigterms_from(monitor).size() == 1; }));
    EXPECT_EQ(lines_of(nvram_show()), factory_defaults());
    fwboard::set_button(false);
    EXPECT_EQ(messages(), RESTORE_MESSAGE);
}

// While another process holds the action lock, neither a short press nor a
// long one does anything; once it lets go, the held button is timed anew.
TEST_F(Buttond, ClosedActionGateDropsEveryPress)
{
    held_lock action(FW_ACTION_LOCK);
    ASSERT_EQ(run({NVRAM_DIR "/nvram", "set", "button_test=kept"}), 0);

    const pid_t monitor = start();
    fwboard::set_button(true);
    std::this_thread::sleep_for(SHORT_PRESS);
    fwboard::set_button(false);
    std::this_thread::sleep_for(SHORT_PRESS);
    // Longer than the 4.1 s of a long press plus one idle period.
    fwboard::set_button(true);
    std::this_thread::sleep_for(std::chrono::seconds(6));

    EXPECT_EQ(messages(), "");
    EXPECT_TRUE(sigterms_from(monitor).empty());
    std::string value;
    EXPECT_EQ(run({NVRAM_DIR "/nvram", "get", "button_test"}, &value), 0);
    EXPECT_EQ(value, "kept\n");

    // The monitor was reading the button all along: with the gate open the
    // still held button restores.
    action.release();
    ASSERT_TRUE(wait_until([] { return messages() == RESTORE_MESSAGE; })) << messages();
    EXPECT_TRUE(wait_until([&] { return sigterms_from(monitor).size() == 1; }));
}

// The interval timer as buttond really sets it: every 500 ms while idle,
// every 100 ms while a press is timed, and each time with the first expiry
// one period away. The press is dropped at its release (the gate is
// closed), which goes back to idle.
TEST_F(Buttond, TimerFiresEvery500msIdleAnd100msWhileAPressIsTimed)
{
    unlink(ITIMER_LOG);
    held_lock action(FW_ACTION_LOCK);
    start(ITIMER_RECORDER);
    const std::string idle = "0 0 500000 0 500000";
    const std::string timing = "0 0 100000 0 100000";
    ASSERT_TRUE(wait_until([&] { return lines_of(read_file(ITIMER_LOG)) == std::vector<std::string>{idle}; }));
    fwboard::set_button(true);
    ASSERT_TRUE(wait_until([&] { return lines_of(read_file(ITIMER_LOG)).size() == 2; }));
    fwboard::set_button(false);
    ASSERT_TRUE(wait_until([&] { return lines_of(read_file(ITIMER_LOG)).size() == 3; }));
    EXPECT_EQ(lines_of(read_file(ITIMER_LOG)), (std::vector<std::string>{idle, timing, idle}));
    EXPECT_EQ(messages(), "");
}

} // namespace
