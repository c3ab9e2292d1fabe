// SPDX-License-Identifier: ISC
// Processes by name, running a command, and the action lock, with real
// processes of the sandbox's pid namespace.
#include "fw_test.h"
#include <fwsys/fwcommon.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// A child that runs setup, tells the parent it is ready and sleeps until
// killed; a failed setup ends it at once, and the parent's test fails.
template <typename Setup>
pid_t ready_child(Setup setup)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (!setup() || write(ready[1], "x", 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char c;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    return pid;
}

// A child that takes name (as the kernel keeps it) and sleeps until killed.
pid_t named_child(const char *name)
{
    return ready_child([name] { return prctl(PR_SET_NAME, name, 0, 0, 0) == 0; });
}

bool alive(pid_t pid)
{
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

void finish(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string own_name()
{
    std::string comm = fwtest::read_file("/proc/self/comm");
    return comm.substr(0, comm.find('\n'));
}

TEST(ProcessNames, PidofMatchesExactNamesOnly)
{
    pid_t pppd = named_child("pppd");
    pid_t pppd2 = named_child("pppd2");
    pid_t ppp = named_child("ppp");
    pid_t longname = named_child("averyveryverylongname"); // kept as 15 bytes

    EXPECT_EQ(pidof("pppd"), pppd);
    EXPECT_EQ(pidof("pppd2"), pppd2);
    EXPECT_EQ(pidof("ppp"), ppp);
    EXPECT_EQ(pidof("pp"), 0);
    EXPECT_EQ(pidof("PPPD"), 0);
    EXPECT_EQ(pidof("listen"), 0);
    EXPECT_EQ(pidof("averyveryverylo"), longname);
    EXPECT_LE(pidof("averyveryverylongname"), 0);
    EXPECT_LT(pidof(nullptr), 0);
    EXPECT_LT(pidof(""), 0);

    // A process that has ended but is not yet reaped no longer runs.
    kill(pppd, SIGKILL);
    EXPECT_TRUE(fwtest::wait_until([&] {
        auto z = fwtest::zombies();
        return std::find(z.begin(), z.end(), pppd) != z.end();
    }));
    EXPECT_EQ(pidof("pppd"), 0);
    EXPECT_EQ(killall("pppd", SIGKILL), 0);
    waitpid(pppd, nullptr, 0);

    for (pid_t p : {pppd2, ppp, longname})
        finish(p);
}

TEST(ProcessNames, PidofFindsAProgramByTheNameItRunsUnder)
{
    // A program started through a link called "pptp" runs as "pptp".
    ASSERT_TRUE(mkdir("/tmp/bin", 0755) == 0 || errno == EEXIST);
    unlink("/tmp/bin/pptp");
    ASSERT_EQ(symlink(SLEEP_COMMAND, "/tmp/bin/pptp"), 0);
    pid_t pid = fwtest::spawn({"/tmp/bin/pptp", "1000"});
    EXPECT_TRUE(fwtest::wait_until([&] { return pidof("pptp") == pid; }));
    EXPECT_EQ(killall("pptp", SIGKILL), 1);
    int status = fwtest::wait_status(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(pidof("pptp"), 0);
}

TEST(ProcessNames, KillallSignalsEveryProcessOfTheNameButTheCaller)
{
    pid_t a = named_child("listen");
    pid_t b = named_child("listen");
    pid_t other = named_child("listener");
    const std::string saved = own_name();
    prctl(PR_SET_NAME, "listen", 0, 0, 0);

    EXPECT_EQ(killall("listen", SIGKILL), 2);
    prctl(PR_SET_NAME, saved.c_str(), 0, 0, 0);
    for (pid_t p : {a, b}) {
        int status = fwtest::wait_status(p);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    EXPECT_TRUE(alive(other));
    EXPECT_EQ(killall("listen", SIGKILL), 0);
    EXPECT_LT(killall(nullptr, SIGKILL), 0);
    EXPECT_LT(killall("", SIGKILL), 0);
    EXPECT_TRUE(alive(other));
    finish(other);
}

// So many processes that /proc takes several reads: the one started last,
// listed after all the others, is found as well, and every one is killed.
TEST(ProcessNames, ScansReachTheEndOfALongProcList)
{
    constexpr int MANY = 150;
    std::vector<pid_t> many;
    for (int i = 0; i < MANY; ++i)
        many.push_back(named_child("many"));
    pid_t last = named_child("last");

    EXPECT_EQ(pidof("last"), last);
    EXPECT_NE(std::find(many.begin(), many.end(), pidof("many")), many.end());
    EXPECT_EQ(killall("many", SIGKILL), MANY);
    for (pid_t p : many) {
        int status = fwtest::wait_status(p);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    finish(last);
}

int exit_code(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Evalvfork, RunsTheCommandAndWaitsForIt)
{
    unlink("/tmp/evf");
    const char *const argv[] = {"sh", "-c", "echo started > /tmp/evf; sleep 0.3; echo ended >> /tmp/evf", nullptr};
    int status = _evalvfork(argv, nullptr, 0);
    EXPECT_EQ(exit_code(status), 0);
    EXPECT_EQ(fwtest::read_file("/tmp/evf"), "started\nended\n");
    EXPECT_TRUE(fwtest::zombies().empty());

    const char *const exit3[] = {"sh", "-c", "exit 3", nullptr};
    EXPECT_EQ(exit_code(_evalvfork(exit3, nullptr, 0)), 3);
    // Found through PATH, like "nvram" for the factory restore.
    const char *const truth[] = {"true", nullptr};
    EXPECT_EQ(exit_code(_evalvfork(truth, nullptr, 0)), 0);
    const char *const missing[] = {"no-such-command-here", "restore", nullptr};
    EXPECT_EQ(exit_code(_evalvfork(missing, nullptr, 0)), 127);
    const char *const empty[] = {nullptr};
    EXPECT_EQ(_evalvfork(empty, nullptr, 0), -1);
    EXPECT_EQ(_evalvfork(nullptr, nullptr, 0), -1);
}

TEST(Evalvfork, OutputGoesToTheFile)
{
    fwtest::write_file("/tmp/evf.out", std::string(1000, 'x'));
    const char *const argv[] = {"sh", "-c", "echo out; echo err >&2", nullptr};
    EXPECT_EQ(exit_code(_evalvfork(argv, "/tmp/evf.out", 0)), 0);
    EXPECT_EQ(fwtest::read_file("/tmp/evf.out"), "out\nerr\n");

    unlink("/tmp/evf.new");
    EXPECT_EQ(exit_code(_evalvfork(argv, "/tmp/evf.new", 0)), 0);
    struct stat st;
    ASSERT_EQ(stat("/tmp/evf.new", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(exit_code(_evalvfork(argv, "/tmp/no-such-dir/out", 0)), 127);
}

TEST(Evalvfork, TimeoutKillsTheCommand)
{
    const char *const sleeper[] = {"sleep", "1000", nullptr};
    int status = _evalvfork(sleeper, nullptr, 1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(fwtest::zombies().empty());
    EXPECT_TRUE(fwtest::pids_named("sleep").empty());

    const char *const quick[] = {"sh", "-c", "exit 4", nullptr};
    EXPECT_EQ(exit_code(_evalvfork(quick, nullptr, 30)), 4);
}

// The command reports its blocked signals; _evalvfork is called from a
// SIGALRM handler, as buttond calls it, with SIGUSR2 blocked as well.
int mask_report_status = -1;

void report_mask_from_handler(int)
{
    const char *const argv[] = {"grep", "^SigBlk:", "/proc/self/status", nullptr};
    mask_report_status = _evalvfork(argv, "/tmp/evf.mask", 0);
}

TEST(Evalvfork, CommandStartsWithNoSignalBlocked)
{
    sigset_t usr2, before, after;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr2, &before), 0);
    signal(SIGALRM, report_mask_from_handler);
    raise(SIGALRM);
    signal(SIGALRM, SIG_DFL);
    sigprocmask(SIG_SETMASK, &before, &after);

    EXPECT_EQ(exit_code(mask_report_status), 0);
    const std::string line = fwtest::read_file("/tmp/evf.mask");
    ASSERT_EQ(line.rfind("SigBlk:", 0), 0u) << line;
    EXPECT_EQ(line.find_first_not_of("0\n", line.find_first_not_of("\t ", 7)), std::string::npos) << line;
    // The caller's own mask is as it was.
    EXPECT_TRUE(sigismember(&after, SIGUSR2));
    EXPECT_FALSE(sigismember(&after, SIGALRM));
}

volatile sig_atomic_t caller_handler_ran = 0;

void caller_handler(int)
{
    caller_handler_ran = 1;
}

// The child is held before exec, opening a FIFO as its output, while a
// helper signals it: the caller's handler must not run there, on the
// caller's memory; the default action ends the child instead.
TEST(Evalvfork, CallersHandlersDoNotRunInTheChild)
{
    constexpr char FIFO[] = "/tmp/evf.fifo";
    unlink(FIFO);
    ASSERT_EQ(mkfifo(FIFO, 0600), 0);
    caller_handler_ran = 0;
    signal(SIGUSR2, caller_handler);
    const std::string name = own_name();
    pid_t helper = fork();
    if (helper == 0) {
        pid_t child = -1;
        fwtest::wait_until([&] {
            for (pid_t pid : fwtest::pids_named(name)) {
                if (fwtest::read_file("/proc/" + std::to_string(pid) + "/wchan") == "wait_for_partner")
                    child = pid;
            }
            return child > 0;
        });
        if (child > 0)
            kill(child, SIGUSR2);
        // Lets the open end, whatever the signal did.
        close(open(FIFO, O_RDONLY | O_NONBLOCK));
        _exit(child > 0 ? 0 : 1);
    }
    const char *const argv[] = {"true", nullptr};
    const int status = _evalvfork(argv, FIFO, 0);
    signal(SIGUSR2, SIG_DFL);
    EXPECT_EQ(exit_code(fwtest::wait_status(helper)), 0) << "the child was never seen at the FIFO";
    EXPECT_EQ(caller_handler_ran, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR2) << status;
}

TEST(Evalvfork, FailsWhenNoChildCanBeMade)
{
    EXPECT_EQ(fwtest::run({DENY_FORK_EXEC, EVALVFORK_PROBE}), 0);
}

// A process that holds the action lock (exclusively unless shared) until
// killed.
pid_t lock_holder(int how)
{
    return ready_child([how] {
        int fd = open(FW_ACTION_LOCK, O_RDWR | O_CREAT, 0600);
        return fd >= 0 && flock(fd, how) == 0;
    });
}

TEST(CheckAction, VetoedOnlyWhileAnotherProcessHoldsTheLock)
{
    unlink(FW_ACTION_LOCK);
    EXPECT_EQ(check_action(), 0);
    EXPECT_FALSE(fwtest::file_exists(FW_ACTION_LOCK)); // checking creates nothing

    pid_t holder = lock_holder(LOCK_EX);
    EXPECT_EQ(check_action(), 1);
    EXPECT_EQ(check_action(), 1); // checking does not take the lock over
    finish(holder);
    EXPECT_TRUE(fwtest::file_exists(FW_ACTION_LOCK));
    EXPECT_EQ(check_action(), 0);

    // A shared holder is another checker, not an action.
    pid_t checker = lock_holder(LOCK_SH);
    EXPECT_EQ(check_action(), 0);
    finish(checker);
}

} // namespace
