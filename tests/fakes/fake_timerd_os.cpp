// SPDX-License-Identifier: ISC
#include "fake_timerd_os.h"

#include "fake_platform.h"
#include "os.h"

#include <errno.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

int32_t os_time()
{
    return fake::timerd_os().now;
}

int os_settimeofday(const timeval *tv)
{
    fake::record("settimeofday " + std::to_string(tv->tv_sec) + " " + std::to_string(tv->tv_usec));
    fake::timerd_os().now = static_cast<int32_t>(tv->tv_sec);
    return 0;
}

int os_select(int, fd_set *readable, timeval *)
{
    int result = 0;
    if (!fake::timerd_os().waits.empty()) {
        result = fake::timerd_os().waits.front();
        fake::timerd_os().waits.pop_front();
    }
    if (result < 0)
        errno = EINTR;
    if (result <= 0)
        FD_ZERO(readable);
    return result;
}

pid_t os_fork()
{
    if (fake::timerd_os().fork_failures > 0) {
        --fake::timerd_os().fork_failures;
        errno = EAGAIN;
        return -1;
    }
    if (fake::timerd_os().pretend_child != 0)
        return fake::timerd_os().pretend_child;
    const pid_t pid = fork();
    if (pid > 0)
        fake::timerd_os().children.push_back(pid);
    return pid;
}

unsigned os_sleep(unsigned seconds)
{
    fake::record("sleep " + std::to_string(seconds));
    return 0;
}

int os_kill(pid_t pid, int sig)
{
    fake::record("kill " + std::to_string(pid) + " " + fake::signal_name(sig));
    return 0;
}

void os_syslog(int priority, const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fake::record("syslog " + std::to_string(priority) + " " + line);
}
