// SPDX-License-Identifier: ISC
// The signals of the children: every disposition the caller has set, when
// it was set, is back at its default in the child, which keeps the
// caller's mask; the caller's own mask is left as it was. The library
// learns the caller's dispositions from /proc/self/status, kept open
// between calls: these cases are the ones that could mislead it.
#include "fw_test.h"
#include <fwsys/launcher.h>
#include "launcher_fixture.h"

#include <functional>
#include <string>

#include <dirent.h>
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char ALL_DEFAULT[] = "nondefault=;blocked=";

void handler(int) {}

struct child_call {
    const char *what;
    int (*call)();
};

// Every way of making a child, waited for.
constexpr child_call CHILD_CALLS[] = {
    {"start_service_fork", [] { return start_service_fork("signals", 1); }},
    {"start_advservice, fork", [] { return start_advservice("signals", 0, 1, 1); }},
    {"start_advservice, vfork", [] { return start_advservice("signals", 0, 2, 1); }},
};

// What the entry of each way recorded: "nondefault=N,N;blocked=N,N".
std::vector<std::string> signals_in_each_child()
{
    std::vector<std::string> texts;
    for (const child_call &c : CHILD_CALLS) {
        clear_call_log();
        std::string text = c.what + std::string(": ");
        if (c.call() != 0)
            text += "child failed";
        for (const call_record &r : read_call_log()) {
            if (r.entry != "<load>")
                text += r.text;
        }
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> expected_in_each_child(const std::string &signals)
{
    std::vector<std::string> texts;
    for (const child_call &c : CHILD_CALLS)
        texts.push_back(c.what + std::string(": ") + signals);
    return texts;
}

// Runs body in a process forked by the test itself (not by the library);
// true when body returned true there.
bool in_forked_process(const std::function<bool()> &body)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The descriptor the library keeps on this process's status, or -1.
int status_descriptor()
{
    const std::string target = "/proc/" + std::to_string(getpid()) + "/status";
    for (int fd = 3; fd < 1024; ++fd) {
        char link[256];
        ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
        if (n > 0 && std::string(link, static_cast<size_t>(n)) == target)
            return fd;
    }
    return -1;
}

class child_signals_test : public launcher_test {
protected:
    void TearDown() override
    {
        for (int sig : {SIGUSR2, SIGPIPE, SIGRTMIN + 3})
            signal(sig, SIG_DFL);
        launcher_test::TearDown();
    }
};

TEST_F(child_signals_test, dispositions_set_after_an_earlier_child_are_reset_too)
{
    EXPECT_EQ(signals_in_each_child(), expected_in_each_child(ALL_DEFAULT));
    signal(SIGUSR2, handler);
    signal(SIGRTMIN + 3, handler);
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(signals_in_each_child(), expected_in_each_child(ALL_DEFAULT));
    struct sigaction sa;
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &sa), 0);
    EXPECT_EQ(sa.sa_handler, handler) << "the caller's own handler was changed";
}

TEST_F(child_signals_test, the_child_keeps_the_callers_mask_and_the_caller_gets_it_back)
{
    sigset_t blocked, before, after;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGRTMIN + 1);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &blocked, &before), 0);
    const std::string expected =
        "nondefault=;blocked=" + std::to_string(SIGUSR2) + "," + std::to_string(SIGRTMIN + 1);
    EXPECT_EQ(signals_in_each_child(), expected_in_each_child(expected));
    sigprocmask(SIG_SETMASK, &before, &after);
    for (int sig : {SIGUSR2, SIGRTMIN + 1, SIGCHLD})
        EXPECT_EQ(sigismember(&after, sig), sig != SIGCHLD) << "the caller's mask after the calls, signal " << sig;
}

// The status the library read in the test process names the test process:
// a process it forks must learn its own dispositions.
TEST_F(child_signals_test, a_process_the_program_forks_learns_its_own_dispositions)
{
    signals_in_each_child();
    EXPECT_TRUE(in_forked_process([] {
        signal(SIGUSR2, handler);
        return signals_in_each_child() == expected_in_each_child(ALL_DEFAULT);
    }));
}

// The program closes every descriptor, and then gets the number of the
// library's back for a file of its own: the library must neither trust
// what it reads there nor close it.
TEST_F(child_signals_test, a_descriptor_the_program_closed_or_took_over_is_left_to_it)
{
    signals_in_each_child();
    int fd = status_descriptor();
    ASSERT_GE(fd, 0) << "no status descriptor kept open";
    close(fd);
    EXPECT_EQ(signals_in_each_child(), expected_in_each_child(ALL_DEFAULT));

    fd = status_descriptor();
    ASSERT_GE(fd, 0) << "no status descriptor opened again";
    fwtest::write_file("/tmp/own-file", "the program's own text\n");
    int own = open("/tmp/own-file", O_RDONLY);
    ASSERT_GE(own, 0);
    ASSERT_EQ(dup2(own, fd), fd);
    close(own);
    ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
    struct stat before;
    ASSERT_EQ(fstat(fd, &before), 0);

    EXPECT_EQ(signals_in_each_child(), expected_in_each_child(ALL_DEFAULT));
    struct stat after;
    ASSERT_EQ(fstat(fd, &after), 0) << "the program's file was closed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 4) << "the program's file offset moved";
    close(fd);
}

size_t open_descriptors()
{
    size_t n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        return 0;
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

// The process that opened the kept descriptor has ended, and been reaped,
// before a process it forked calls the library: the descriptor can no
// longer be read, yet it is still the library's, and must not stay open.
TEST_F(child_signals_test, a_descriptor_on_an_ended_parent_is_closed)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    EXPECT_TRUE(in_forked_process([&] {
        signals_in_each_child();
        const pid_t parent = getpid();
        fflush(nullptr);
        if (fork() != 0)
            return true; // ends at once: the test reaps it
        close(report[0]);
        char verdict = 'w';
        if (fwtest::wait_until([&] { return kill(parent, 0) < 0 && errno == ESRCH; })) {
            const size_t before = open_descriptors();
            const bool reset = signals_in_each_child() == expected_in_each_child(ALL_DEFAULT);
            verdict = !reset ? 'r' : open_descriptors() != before ? 'l' : 'k';
        }
        (void)!write(report[1], &verdict, 1);
        _exit(0);
    }));
    close(report[1]);
    char verdict = 0;
    EXPECT_EQ(read(report[0], &verdict, 1), 1);
    close(report[0]);
    // k: ok; l: a descriptor leaked; r: dispositions not reset; w: the
    // parent was never reaped.
    EXPECT_EQ(verdict, 'k');
}

// Without /proc the library cannot learn anything: every number is reset.
TEST_F(child_signals_test, without_proc_every_disposition_is_reset_all_the_same)
{
    EXPECT_TRUE(in_forked_process([] {
        if (unshare(CLONE_NEWNS) < 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) < 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) < 0) {
            perror("hiding /proc");
            return false;
        }
        signal(SIGUSR2, handler);
        signal(SIGRTMIN + 3, handler);
        return signals_in_each_child() == expected_in_each_child(ALL_DEFAULT);
    }));
}

} // namespace
