// The operating-system calls through which the loop, the tick and the
// procedures reach time, the socket's wait, processes, signals and the log. The daemon links sysdeps.cpp; unit
// tests link a library of their own under the same names, to drive the
// clock and fork and to watch sleeps, signals and log lines without any of
// them taking place.
#pragma once

#include <stdint.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>

// time(NULL), in the 32-bit seconds the table keeps.
int32_t sys_time();
// settimeofday(2) without a time zone.
int sys_settimeofday(const timeval *tv);
// select(2) for reading only.
int sys_select(int nfds, fd_set *readable, timeval *timeout);
pid_t sys_fork();
unsigned sys_sleep(unsigned seconds);
int sys_kill(pid_t pid, int sig);
void sys_syslog(int priority, const char *format, ...) __attribute__((format(printf, 2, 3)));
