/*
 * Thin forwarders that keep no state: results and errno pass through as the C library left them,
 * except that sys_time cuts the clock to 32 bits, which turns it negative past 2147483647 seconds.
 */
#include "sysdeps.h"

#include <signal.h>
#include <stdarg.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

int32_t sys_time()
{
    return static_cast<int32_t>(time(nullptr));
}

int sys_settimeofday(const timeval *tv)
{
    return settimeofday(tv, nullptr);
}

int sys_select(int nfds, fd_set *readable, timeval *timeout)
{
    return select(nfds, readable, nullptr, nullptr, timeout);
}

pid_t sys_fork()
{
    return fork();
}

unsigned sys_sleep(unsigned seconds)
{
    return sleep(seconds);
}

int sys_kill(pid_t pid, int sig)
{
    return kill(pid, sig);
}

void sys_syslog(int priority, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsyslog(priority, format, args);
    va_end(args);
}
