// Fakes of process 1's system calls (os_procs.h, os_device.h) and of the
// plug-in calls of liblauncher: a table of pretend processes, a clock the
// test moves, and a log of every call in order.
#pragma once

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

extern int64_t now_ms;
// "spawn timerd", "kill_all TERM", "mount jffs2 mtd1 /data", "sync", ...
extern std::vector<std::string> calls;
// Lines written on the console.
extern std::vector<std::string> console;
extern std::vector<process> processes;
// Processes that are not children (senders of signals).
extern std::map<pid_t, std::string> others;
// "nvram get NAME" answers from here.
extern std::map<std::string, std::string> store;
extern std::set<std::string> existing;
extern std::set<std::string> mountpoints;
// Mounts and unmounts that fail: by target, or "TYPE TARGET".
extern std::set<std::string> failing_mounts;
extern std::set<std::string> failing_spawns;
// Services whose entries the fake plug-in has.
extern std::set<std::string> services;
extern std::string proc_mtd;
// A started syslogd makes /dev/log at once.
extern bool log_socket_on_spawn;
// The flags of the last mount on each target.
extern std::map<std::string, unsigned long> mount_flags;
// When the watchdog was fed, on the fake clock.
extern std::vector<int64_t> feeds;

void reset();

// Closes a core's signal descriptor after reading what is left in it: a
// signal a test sent but did not read must not reach the next test.
void close_signals(int signal_fd);

// A running child of process 1.
pid_t add_child(const std::string &name, bool ignores_term = false);
// Ends a child: exit code or signal.
void exit_child(pid_t pid, int code);
void kill_child(pid_t pid, int sig);
bool alive(pid_t pid);

// The calls that start with prefix, in order.
std::vector<std::string> calls_starting(const std::string &prefix);
// Index of the first call equal to text; calls.size() when none.
size_t call_index(const std::string &text);

} // namespace fake
