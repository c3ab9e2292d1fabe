// SPDX-License-Identifier: ISC
// Processes by name: the kernel's name of each process in /proc/PID/comm,
// compared exactly. The kernel keeps at most 15 bytes of a name, so a longer
// name never matches.
#include "exported.h"

#include "file_text.h"

#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <stdio.h>
#include <string.h>

namespace {

// The head of one record of getdents64 (the kernel's linux_dirent64); the
// NUL-terminated name follows at offset 19, and d_reclen bytes from its
// start the next record.
struct dirent64_head {
    uint64_t d_ino;
    int64_t d_off;
    uint16_t d_reclen;
    uint8_t d_type;
};
static_assert(offsetof(dirent64_head, d_reclen) == 16 && offsetof(dirent64_head, d_type) == 18);
constexpr size_t DIRENT64_NAME = 19;

// /proc is read in pieces of this size, into the caller's stack: a scan
// allocates nothing (opendir would take 32 KiB of heap at every call).
constexpr size_t PROC_READ = 2048;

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
    int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    alignas(8) unsigned char records[PROC_READ];
    long got;
    bool more = true;
    while (more && (got = syscall(SYS_getdents64, dir, records, sizeof records)) > 0) {
        for (long at = 0; more && at < got;) {
            dirent64_head head;
            memcpy(&head, records + at, sizeof head);
            pid_t pid = entry_pid(reinterpret_cast<const char *>(records + at + DIRENT64_NAME));
            if (pid > 0 && process_named(pid, name))
                more = fn(pid);
            at += head.d_reclen;
        }
    }
    close(dir);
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
