/*
 * Stands in for timerd's operating-system calls so that a unit test can script what they return
 * and check what was asked of them. The script and the clock live in the one object that sys()
 * returns, which each call reads or uses up; calls with an outside effect are passed to
 * fake::record instead of being carried out.
 */
#include "fake_sysdeps.h"

#include "fake_platform.h"
#include "sysdeps.h"

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace fake {

system &sys()
{
    static system s;
    return s;
}

} // namespace fake

namespace {

// Hooks the state into fake_platform's reset before main runs; the variable exists only for that.
[[maybe_unused]] const bool registered = fake::on_reset([] { fake::sys() = fake::system{}; });

} // namespace

int32_t sys_time()
{
    return fake::sys().now;
}

int sys_settimeofday(const timeval *tv)
{
    fake::record("settimeofday " + std::to_string(tv->tv_sec) + " " + std::to_string(tv->tv_usec));
    fake::sys().now = static_cast<int32_t>(tv->tv_sec);
    return 0;
}

int sys_select(int, fd_set *readable, timeval *)
{
    // With no scripted wait left the result is 0, a timeout. A negative one reads as a wait broken
    // by a signal.
    int result = 0;
    if (!fake::sys().waits.empty()) {
        result = fake::sys().waits.front();
        fake::sys().waits.pop_front();
    }
    if (result < 0)
        errno = EINTR;
    if (result <= 0)
        FD_ZERO(readable);
    return result;
}

pid_t sys_fork()
{
    if (fake::sys().fork_failures > 0) {
        --fake::sys().fork_failures;
        errno = EAGAIN;
        return -1;
    }
    const pid_t pid = fork();
    // Runs in the parent only; the child gets 0 and goes on in the caller.
    if (pid > 0)
        fake::sys().children.push_back(pid);
    return pid;
}

unsigned sys_sleep(unsigned seconds)
{
    fake::record("sleep " + std::to_string(seconds));
    return 0;
}

int sys_kill(pid_t pid, int sig)
{
    fake::record("kill " + std::to_string(pid) + " " +
                                  (sig == SIGUSR1 ? std::string("SIGUSR1") : std::to_string(sig)));
    return 0;
}

void sys_syslog(int priority, const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fake::record("syslog " + std::to_string(priority) + " " + line);
}
