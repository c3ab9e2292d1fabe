/* SPDX-License-Identifier: ISC */
// What the monitor does to the system besides reading the board: the
// interval timer, signals to other processes and the console. Kept apart so
// that the monitor's logic can run with these effects recorded instead: the
// program links os.cpp (the library buttond_os), unit tests a fake. Each
// returns what the system call returns.
#pragma once

#include <sys/time.h>
#include <sys/types.h>

// setitimer(ITIMER_REAL, value, NULL).
int os_setitimer(const itimerval *value);

// kill(2).
int os_kill(pid_t pid, int sig);

// Writes text on standard error: fprintf's result.
int os_write_stderr(const char *text);
