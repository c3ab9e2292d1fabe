// The few system calls of the watchdog that a unit test must not make for
// real: sleeping, signalling, forking and waiting, and removing the PPP
// link file. The program links os_calls.cpp; unit tests link a fake that
// records each call instead.
#pragma once

#include <sys/types.h>

// sleep(3): returns early when a caught signal arrives.
void os_sleep(unsigned seconds);
// kill(2); the result is of no use to the watchdog.
void os_kill(pid_t pid, int sig);
// fork(2): the child's pid in the parent, 0 in the child, -1 with errno set.
pid_t os_fork();
// Blocks until child has ended; the status is of no use to the watchdog.
void os_waitpid(pid_t child);
// unlink(2); a missing file is no error.
void os_unlink(const char *path);
