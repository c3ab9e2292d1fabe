/* SPDX-License-Identifier: ISC */
// What every child process of the library shares.
#pragma once

#include <signal.h>
#include <stdint.h>
#include <sys/types.h>

// The caller's signals as a child must undo them, learnt in the caller just
// before the child is made.
struct child_signals {
    uint32_t caught_or_ignored[4]; // bit n - 1 of the 128: signal n
    bool unknown;                  // so every number is reset
    sigset_t caller_mask;
};

// In the caller, right before fork or vfork: blocks every signal, so that
// none of the caller's handlers runs in the child before it has reset them
// (nor changes a disposition between this look and the child), and learns
// which signals the caller catches or ignores from /proc/self/status: one
// read, where asking for each signal's disposition takes a system call
// each. When it cannot tell, the child resets every number.
void prepare_child_signals(child_signals *s);

// In the caller once fork or vfork has returned: its own mask back.
void restore_caller_mask(const child_signals *s);

// In the child, before the plug-in is used: every disposition from 0
// through 126 that is not the default back to it, so that the entry never
// runs one of the caller's handlers, then the caller's mask. Numbers the
// system refuses (0, SIGKILL, SIGSTOP, those it lacks) are skipped
// silently. Only system calls: a vfork child runs on the caller's memory.
void reset_child_signals(const child_signals *s);

// The library's one message: "fork failed: <reason>" on standard error.
void report_fork_failure();

// Waits for the child pid and returns the raw wait status, or status as
// given when the wait fails and stores nothing; the wait is not repeated.
int wait_for_child(pid_t pid, int status);
