/*
 * Stands in for the monitor's timer, signal and message calls: each appends its arguments to the
 * shared log and changes nothing real, and set_period also updates the interval that tests read
 * back.
 */
#include "fake_monitor_sys.h"

#include "fake_platform.h"
#include "monitor_sys.h"

#include <string>

namespace {

long current_period;

void record(const std::string &call)
{
    fake::calls().push_back(call);
}

} // namespace

namespace fake_sys {

long period_usec()
{
    return current_period;
}

void reset(long usec)
{
    current_period = usec;
}

} // namespace fake_sys

int set_period(int seconds, int microseconds)
{
    record("set_period " + std::to_string(seconds) + " " + std::to_string(microseconds));
    // Seconds and microseconds fold into one count: 0 and 500000 give 500000.
    current_period = seconds * 1000000L + microseconds;
    return 0;
}

int send_signal(pid_t pid, int sig)
{
    record("kill " + std::to_string(pid) + " " + std::to_string(sig));
    return 0;
}

void write_message(const char *text)
{
    record(std::string("stderr ") + text);
}
