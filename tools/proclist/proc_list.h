/* SPDX-License-Identifier: ISC */
// The processes of this pid namespace as /proc lists them, for the programs
// of the build machine that watch the firmware's processes from outside: the
// integration tests and the router simulator.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace proclist {

// Processes whose /proc/PID/comm is name, zombies included: a process that
// has ended but is not yet reaped still holds its pid.
std::vector<pid_t> pids_named(const std::string &name);
// The same with the zombies left out: the ones still running.
std::vector<pid_t> live_pids_named(const std::string &name);
// Zombie processes.
std::vector<pid_t> zombies();

} // namespace proclist
