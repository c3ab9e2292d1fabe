/* SPDX-License-Identifier: ISC */
// The system calls of the watchdog that a unit test must not make for
// real: sleeping, signalling, forking and removing the PPP link file, as the
// other daemons do (fw_os.h), and waiting for its re-dial child. The program
// links os.cpp (the library wanwatch_os, which brings fw_os); unit tests
// link fakes that record each call instead. Each returns what the system
// call returns.
#pragma once

#include "fw_os.h"

#include <sys/types.h>

// waitpid(child, status, 0).
pid_t os_waitpid(pid_t child, int *status);
