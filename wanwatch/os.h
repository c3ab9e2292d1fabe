/* SPDX-License-Identifier: ISC */
// The few system calls of the watchdog that a unit test must not make for
// real: sleeping, signalling, forking and waiting, and removing the PPP
// link file. The program links os.cpp (the library wanwatch_os); unit
// tests link a fake that records each call instead. Each returns what the
// system call returns.
#pragma once

#include <sys/types.h>

// sleep(3): returns early, with the seconds left, when a caught signal
// arrives.
unsigned os_sleep(unsigned seconds);
// kill(2).
int os_kill(pid_t pid, int sig);
// fork(2): the child's pid in the parent, 0 in the child, -1 with errno set.
pid_t os_fork();
// waitpid(child, status, 0).
pid_t os_waitpid(pid_t child, int *status);
// unlink(2).
int os_unlink(const char *path);
