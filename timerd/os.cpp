// SPDX-License-Identifier: ISC
#include "os.h"

#include <signal.h>
#include <stdarg.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

int32_t os_time()
{
    return static_cast<int32_t>(time(nullptr));
}

int os_settimeofday(const timeval *tv)
{
    return settimeofday(tv, nullptr);
}

int os_select(int nfds, fd_set *readable, timeval *timeout)
{
    return select(nfds, readable, nullptr, nullptr, timeout);
}

pid_t os_fork()
{
    return fork();
}

unsigned os_sleep(unsigned seconds)
{
    return sleep(seconds);
}

int os_kill(pid_t pid, int sig)
{
    return kill(pid, sig);
}

void os_syslog(int priority, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsyslog(priority, format, args);
    va_end(args);
}
