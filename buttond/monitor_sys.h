// What the monitor does to the system besides reading the board: the
// interval timer, signals to other processes and the console. Kept apart so
// that the monitor's logic can run with these effects recorded instead.
#pragma once

#include <sys/types.h>

// Sets ITIMER_REAL so that the first expiry and the repeat interval are both
// the given time; (0, 0) stops it. Returns the result of setitimer.
int set_period(int seconds, int microseconds);

// kill(pid, sig).
int send_signal(pid_t pid, int sig);

// Writes text on standard error.
void write_message(const char *text);
