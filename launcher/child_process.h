// What every child process of the library shares.
#pragma once

#include <sys/types.h>

// Puts every signal disposition from 0 through 126 back to its default, so
// that the entry never runs one of the caller's handlers. The numbers the
// system refuses (0, SIGKILL, SIGSTOP, those it lacks) are skipped silently;
// the signal mask is left as inherited.
void reset_child_signals();

// The library's one message: "fork failed: <reason>" on standard error.
void report_fork_failure();

// Waits for the child pid and returns the raw wait status, or status as
// given when the wait fails and stores nothing; the wait is not repeated.
int wait_for_child(pid_t pid, int status);
