/* SPDX-License-Identifier: ISC */
// The system calls that more than one daemon makes and that a unit test must
// not make for real: signalling, forking, sleeping and removing a file. Each
// daemon's own seam (its os.h) includes this one, so that its core sees
// every call it makes in one place. The daemons link fw_os.cpp (the
// library fw_os); unit tests link the one fake of these calls
// (tests/fakes/fake_fw_os), whichever daemons' fakes they link beside it.
// Each returns what the system call returns.
#pragma once

#include <sys/types.h>

// kill(2): a negative pid is the process group that the process leads.
int os_kill(pid_t pid, int sig);
// fork(2): the child's pid in the parent, 0 in the child, -1 with errno set.
pid_t os_fork();
// sleep(3): returns early, with the seconds left, when a caught signal
// arrives.
unsigned os_sleep(unsigned seconds);
// unlink(2).
int os_unlink(const char *path);
