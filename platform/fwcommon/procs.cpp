// Processes by name: the kernel's name of each process in /proc/PID/comm,
// compared exactly. The kernel keeps at most 15 bytes of a name, so a longer
// name never matches.
#include "exported.h"

#include "file_text.h"

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// A /proc entry that is a process: all digits.
pid_t entry_pid(const char *name)
{
    if (name[0] == '\0')
        return 0;
    long pid = 0;
    for (const char *p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || pid > 100000000)
            return 0;
        pid = pid * 10 + (*p - '0');
    }
    return static_cast<pid_t>(pid);
}

// A process that has ended but is not yet reaped keeps its name; it is no
// longer running, so it neither counts nor gets signals.
bool is_zombie(pid_t pid)
{
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    char stat[1024];
    if (read_text(path, stat, sizeof stat) < 0)
        return true; // gone meanwhile
    // "PID (NAME) STATE ...": the name may hold ')' itself.
    const char *paren = strrchr(stat, ')');
    return paren == nullptr || paren[1] != ' ' || paren[2] == 'Z' || paren[2] == 'X';
}

bool process_named(pid_t pid, const char *name)
{
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    char comm[32];
    int len = read_text(path, comm, sizeof comm);
    if (len <= 0 || comm[len - 1] != '\n')
        return false;
    size_t used = static_cast<size_t>(len - 1);
    return strlen(name) == used && memcmp(comm, name, used) == 0 && !is_zombie(pid);
}

// Calls fn for each process named name, in /proc order, until fn returns
// false. Returns -1 when /proc cannot be read.
template <typename Fn> int for_each_named(const char *name, Fn fn)
{
    DIR *dir = opendir("/proc");
    if (dir == nullptr)
        return -1;
    while (dirent *e = readdir(dir)) {
        pid_t pid = entry_pid(e->d_name);
        if (pid > 0 && process_named(pid, name) && !fn(pid))
            break;
    }
    closedir(dir);
    return 0;
}

} // namespace

int pidof(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    pid_t found = 0;
    if (for_each_named(name, [&found](pid_t pid) {
            found = pid;
            return false;
        }) < 0)
        return -1;
    return static_cast<int>(found);
}

int killall(const char *name, int sig)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    pid_t self = getpid();
    int signalled = 0;
    if (for_each_named(name, [&](pid_t pid) {
            if (pid != self && kill(pid, sig) == 0)
                ++signalled;
            return true;
        }) < 0)
        return -1;
    return signalled;
}
