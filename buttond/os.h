/* SPDX-License-Identifier: ISC */
// What the monitor does to the system besides reading the board: the
// interval timer, signals to other processes (os_kill, with the other
// daemons' calls in fw_os.h) and the console. Kept apart so that the
// monitor's logic can run with these effects recorded instead: the program
// links os.cpp (the library buttond_os, which brings fw_os), unit tests
// fakes. Each returns what the system call returns.
#pragma once

#include "fw_os.h"

#include <sys/time.h>

// setitimer(ITIMER_REAL, value, NULL).
int os_setitimer(const itimerval *value);

// Writes text on standard error: fprintf's result.
int os_write_stderr(const char *text);
