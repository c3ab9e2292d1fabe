/* SPDX-License-Identifier: ISC */
// Fakes of process 1's system calls (os_procs.h, os_device.h): a table of
// pretend processes and a clock the test moves; fake::reset() (call_log.h)
// puts them back.
#pragma once

#include "call_log.h"
#include "fake_fw_os.h"
#include "fake_launcher.h"

#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

struct process {
    pid_t pid;
    std::string name;
    bool ignores_term;
    bool ended;
    int status; // wait status once ended
};

// The system that process 1 sees. Calls are recorded in the call log
// (call_log.h): "spawn timerd", "kill_all TERM", "mount jffs2 mtd1 /data",
// "sync", ...; os_kill and os_unlink by the common fake (fake_fw_os.h),
// acting on the processes and the files below.
struct init_system {
    int64_t now_ms = 1000;
    // Lines written on the console.
    std::vector<std::string> console;
    std::vector<process> processes;
    // Processes that are not children (senders of signals).
    std::map<pid_t, std::string> others;
    // "nvram get NAME" answers from here.
    std::map<std::string, std::string> store;
    std::set<std::string> existing;
    std::set<std::string> mountpoints;
    // Mounts and unmounts that fail: by target, or "TYPE TARGET".
    std::set<std::string> failing_mounts;
    std::set<std::string> failing_spawns;
    std::string proc_mtd;
    // Regular files by path, which os_read_file and os_each_file read; the
    // status file os_replace_file writes lands here too.
    std::map<std::string, std::string> files;
    // Every text os_replace_file wrote, by path, in order.
    std::map<std::string, std::vector<std::string>> replaced;
    // A started syslogd makes /dev/log at once.
    bool log_socket_on_spawn = true;
    // The flags of the last mount on each target.
    std::map<std::string, unsigned long> mount_flags;
    // When the watchdog was fed, on the fake clock.
    std::vector<int64_t> feeds;
    // How long each sync, unmount, mount and reboot takes on the fake clock
    // (a slow flash), and how long before each began the watchdog was last
    // fed (once it has been).
    int64_t slow_step_ms = 0;
    std::vector<int64_t> unfed_ms;
    pid_t next_pid = 100;
};

// fake::reset() puts it back to the defaults above.
inline init_system &init_os()
{
    return instance<init_system>();
}

// Closes a core's signal descriptor after reading what is left in it: a
// signal a test sent but did not read must not reach the next test.
void close_signals(int signal_fd);

// A running child of process 1.
pid_t add_child(const std::string &name, bool ignores_term = false);
// Ends a child: exit code or signal.
void exit_child(pid_t pid, int code);
void kill_child(pid_t pid, int sig);
bool alive(pid_t pid);

} // namespace fake
