/* SPDX-License-Identifier: ISC */
// What process 1 asks of the system for processes, time and its status
// file: its own below,
// and signals and unlinks with the other daemons' (fw_os.h). The core calls
// only these, so its tests link fakes; the init and the router simulator
// link the real ones (os_procs.cpp, and fw_os).
#pragma once

#include "fw_os.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// A monotonic clock in milliseconds.
int64_t os_now_ms();

// kill(-1, sig): from process 1 every other process of its pid namespace.
// 0, or -1 when there was none.
int os_kill_all(int sig);

// Reaps one ended child: 1 with its pid, wait status and name (read from
// /proc before the reaping, "" when unknown); 0 when children are left but
// none has ended; -1 when no child is left.
int os_reap(pid_t *pid, int *status, char *name, size_t size);

// The name of a live process (/proc/PID/comm) into name; 0, or -1 when
// there is no such process.
int os_comm(pid_t pid, char *name, size_t size);

bool os_exists(const char *path);

// Starts argv[0], searched in PATH, in a session of its own with default
// signal handling and nothing blocked, standard input from /dev/null,
// standard output on out_fd and standard error on err_fd (each inherited
// when -1). The pid or -1.
pid_t os_spawn(const char *const argv[], int out_fd, int err_fd);

// What os_spawn_piped does with standard error by default: it goes into
// the pipe with the output.
constexpr int OS_INTO_PIPE = -2;

// os_spawn with standard output into a new pipe, whose reading end
// (close-on-exec) goes to *out, and standard error into the pipe too or on
// err_fd (inherited when -1). The pid or -1 (nothing left open).
pid_t os_spawn_piped(const char *const argv[], int *out, int err_fd = OS_INTO_PIPE);

// A child of this process named name (/proc/PID/comm), as an orphan handed
// over to process 1 is: its pid, or -1 when there is none.
pid_t os_find_child(const char *name);

// Opens the hardware watchdog at path and sets its timeout: the descriptor
// (close-on-exec) or -1. A file that is no watchdog takes the feeds all the
// same, so a test can count them.
int os_watchdog_open(const char *path, int timeout_s);
// One keep-alive: 1, or -1 with errno.
int os_watchdog_feed(int fd);

// Replaces the file at path with size bytes of text: written under a name
// made anew beside it (O_EXCL), then renamed over it, so that a reader sees
// the old text or the new one. 0 or -1.
int os_replace_file(const char *path, const char *text, size_t size);
