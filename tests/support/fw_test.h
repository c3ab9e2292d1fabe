/* SPDX-License-Identifier: ISC */
// Helpers shared by the integration tests, which run inside the sandbox.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "proc_list.h"

namespace fwtest {

// Polls cond until it holds or the deadline passes; machines are shared and
// noisy, so deadlines are generous and nothing waits a fixed time.
bool wait_until(const std::function<bool()> &cond,
                std::chrono::milliseconds deadline = std::chrono::seconds(20));

std::string read_file(const std::string &path); // "" when missing
void write_file(const std::string &path, const std::string &text);
bool file_exists(const std::string &path);

// Starts argv[0] (a path) with optional stdin/stdout/stderr files; returns
// the pid.
pid_t spawn(const std::vector<std::string> &argv, const std::string &out_file = "",
            const std::string &err_file = "");
// spawn() with the shared library lib preloaded into the program (ahead of
// the sanitizer runtime in a sanitizer build).
pid_t spawn_preloaded(const std::string &lib, const std::vector<std::string> &argv,
                      const std::string &out_file = "", const std::string &err_file = "");
// Waits for pid; returns the raw wait status.
int wait_status(pid_t pid);
// Runs argv to its end; returns its exit status (128+signal if killed) and
// its standard output in *out when given.
int run(const std::vector<std::string> &argv, std::string *out = nullptr, std::string *err = nullptr);

// Records of the sandbox's process 1.
struct signal_record {
    std::string name; // "SIGUSR1" or "SIGTERM"
    pid_t sender;
    double realtime;
    double monotonic;
};
std::vector<signal_record> init_signals();
size_t count_init_signals(const std::string &name);
std::vector<std::string> syslog_lines();

using proclist::pids_named;
using proclist::zombies;

} // namespace fwtest
