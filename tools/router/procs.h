// Starting, running and finding processes from process 1.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Starts argv[0] (searched in PATH) with the signal dispositions and mask a
// process expects from init, standard input from /dev/null and standard
// output and error into out_fd (inherited when out_fd is -1). Returns the
// pid, or -1.
pid_t spawn(const std::vector<std::string> &argv, int out_fd);

// Runs argv to its end and returns its exit status (128 + signal when it was
// killed, 127 when it could not be started); its standard output and error
// go to *out when given.
int run(const std::vector<std::string> &argv, std::string *out = nullptr);

// The process name (/proc/PID/comm), "" when there is no such process.
std::string comm_of(pid_t pid);

// Live processes (zombies left out) whose name is name.
std::vector<pid_t> pids_named(const std::string &name);

// "exited with status 0", "killed by SIGKILL".
std::string describe_status(int wait_status);

// The command line as the timeline shows it.
std::string join_args(const std::vector<std::string> &argv);
