// SPDX-License-Identifier: ISC
#include "fake_timerd_os.h"

#include "fake_platform.h"
#include "os.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>

// The clock is a plain number that moves only when a test or os_settimeofday sets it; waiting does
// not advance it.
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
    // With a positive result the set is left as passed in, so the descriptors the caller put there
    // read as ready. Otherwise it is emptied, so none does.
    if (result <= 0)
        FD_ZERO(readable);
    return result;
}

void os_syslog(int priority, const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // A line longer than 1023 characters is cut.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fake::record("syslog " + std::to_string(priority) + " " + line);
}
