/* SPDX-License-Identifier: ISC */
// The operating-system calls through which the loop, the tick and the
// procedures reach time, the socket's wait, processes, signals and the log:
// its own below, and fork, sleep and kill with the other daemons'
// (fw_os.h). The daemon links os.cpp (the library timerd_os, which brings
// fw_os); unit tests and the fuzz target link fakes under the same names,
// to drive the clock and fork and to watch sleeps, signals and log lines
// without any of them taking place. Each returns what the system call
// returns.
#pragma once

#include "fw_os.h"

#include <stdint.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>

// time(NULL), in the 32-bit seconds the table keeps.
int32_t os_time();
// settimeofday(2) without a time zone.
int os_settimeofday(const timeval *tv);
// select(2) for reading only.
int os_select(int nfds, fd_set *readable, timeval *timeout);
void os_syslog(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));
