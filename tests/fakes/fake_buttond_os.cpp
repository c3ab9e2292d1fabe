// SPDX-License-Identifier: ISC
#include "fake_buttond_os.h"

#include "os.h"

#include <string>

namespace {

// Logs timer and stderr calls as text and reports success, without arming a timer or printing.
std::string seconds_usec(const timeval &t)
{
    return std::to_string(t.tv_sec) + " " + std::to_string(t.tv_usec);
}

} // namespace

int os_setitimer(const itimerval *value)
{
    fake::record("setitimer " + seconds_usec(value->it_value) + " " + seconds_usec(value->it_interval));
    // Only the interval is kept, not the first expiry: 1 s and 500000 us give 1500000.
    fake::buttond_os().period_usec = value->it_interval.tv_sec * 1000000L + value->it_interval.tv_usec;
    return 0;
}

int os_write_stderr(const char *text)
{
    fake::record(std::string("write_stderr ") + text);
    return 0;
}
