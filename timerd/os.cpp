// SPDX-License-Identifier: ISC
#include "os.h"

#include <stdarg.h>
#include <syslog.h>
#include <time.h>

int32_t os_time()
{
    // Past 2147483647 seconds the cast gives a negative number; the tick turns such times back to
    // unsigned before comparing them, so their order holds.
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

void os_syslog(int priority, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsyslog(priority, format, args);
    va_end(args);
}
