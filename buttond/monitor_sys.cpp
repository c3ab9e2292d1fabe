/*
 * Stateless wrappers over setitimer, kill and stderr output; only the first two report failure to
 * the caller.
 */
#include "monitor_sys.h"

#include <signal.h>
#include <stdio.h>
#include <sys/time.h>

int set_period(int seconds, int microseconds)
{
    itimerval period{};
    period.it_interval.tv_sec = seconds;
    period.it_interval.tv_usec = microseconds;
    // A zero it_value would leave the timer disarmed whatever the interval.
    period.it_value = period.it_interval;
    return setitimer(ITIMER_REAL, &period, nullptr);
}

int send_signal(pid_t pid, int sig)
{
    return kill(pid, sig);
}

void write_message(const char *text)
{
    fprintf(stderr, "%s", text);
}
