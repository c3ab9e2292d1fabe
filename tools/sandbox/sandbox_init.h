/* SPDX-License-Identifier: ISC */
// Process 1 of the sandbox: starts the command, records signals and syslog.
#pragma once

constexpr char SANDBOX_SIGNALS[] = "/run/sandbox/signals";
constexpr char SANDBOX_SYSLOG[] = "/run/sandbox/syslog";

// Runs argv as process 2 and serves as init until it ends; returns its exit
// status (128 + signal number when it was killed).
int run_init(char **argv);

// Replaces process 1 with argv, after bringing up the loopback interface;
// returns only when the command cannot be started.
int exec_as_init(char **argv);
