// SPDX-License-Identifier: ISC
// Running a command and waiting for it.
#include "exported.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// How often a command under a timeout is looked at.
constexpr long poll_ns = 20 * 1000 * 1000;

int wait_blocking(pid_t pid, int *status)
{
    pid_t r;
    do
        r = waitpid(pid, status, 0);
    while (r < 0 && errno == EINTR);
    return r == pid ? 0 : -1;
}

// In the child, before exec: the command starts as posix_spawn would start
// it, with no signal blocked (buttond calls from its SIGALRM handler) and
// none of the caller's handlers, which would run on the caller's memory.
// Ignored signals stay ignored. Only system calls: the child still shares
// the caller's memory.
void reset_signals_for_exec()
{
    struct sigaction current;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigaction(sig, nullptr, &current) < 0 || current.sa_handler == SIG_DFL ||
            current.sa_handler == SIG_IGN)
            continue;
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Polls rather than arming a timer: SIGALRM and ITIMER_REAL belong to the
// caller (buttond runs commands from its SIGALRM handler).
int wait_with_timeout(pid_t pid, int timeout, int *status)
{
    double deadline = now_seconds() + timeout;
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid)
            return 0;
        if (r < 0 && errno != EINTR)
            return -1;
        if (now_seconds() >= deadline) {
            kill(pid, SIGKILL);
            return wait_blocking(pid, status);
        }
        timespec pause{0, poll_ns};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

int _evalvfork(const char *const argv[], const char *output, int timeout)
{
    if (argv == nullptr || argv[0] == nullptr)
        return -1;
    // Everything blocked from vfork until the child has reset its
    // dispositions: no handler of the caller may run in the child.
    sigset_t all, caller_mask;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &caller_mask);
    pid_t pid = vfork();
    if (pid == 0) {
        // Only system calls here: the child still runs on the caller's
        // memory until it execs.
        reset_signals_for_exec();
        if (output != nullptr) {
            // Owner only: a command's output may show configuration values.
            int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
                _exit(127);
            if (fd > STDERR_FILENO)
                close(fd);
        }
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    sigprocmask(SIG_SETMASK, &caller_mask, nullptr);
    if (pid < 0)
        return -1;
    int status = 0;
    int r = timeout > 0 ? wait_with_timeout(pid, timeout, &status) : wait_blocking(pid, &status);
    return r == 0 ? status : -1;
}
