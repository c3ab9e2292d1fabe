// SPDX-License-Identifier: ISC
#include "os_procs.h"

#include "child_setup.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/watchdog.h>
#include <stdlib.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int64_t os_now_ms()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int os_kill_all(int sig)
{
    return kill(-1, sig);
}

int os_reap(pid_t *pid, int *status, char *name, size_t size)
{
    for (;;) {
        // Look before reaping: the name of a zombie is still readable.
        siginfo_t info {};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (info.si_pid == 0)
            return 0;
        if (os_comm(info.si_pid, name, size) < 0 && size > 0)
            name[0] = '\0';
        if (waitpid(info.si_pid, status, WNOHANG) == info.si_pid) {
            *pid = info.si_pid;
            return 1;
        }
    }
}

int os_comm(pid_t pid, char *name, size_t size)
{
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    int fd = pid > 0 ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0 || size == 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    ssize_t n = read(fd, name, size - 1);
    close(fd);
    if (n <= 0)
        return -1;
    // A name is at most 15 bytes and a newline; a smaller buffer cuts it.
    name[n] = '\0';
    name[strcspn(name, "\n")] = '\0';
    return 0;
}

namespace {

// The parent's pid in the text of /proc/PID/stat: after the name, which is
// in parentheses and may hold anything, the state and then the parent.
pid_t parent_of(pid_t pid)
{
    char path[32], text[512];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    const char *close_paren = strrchr(text, ')');
    char state;
    int parent;
    if (close_paren == nullptr || sscanf(close_paren + 1, " %c %d", &state, &parent) != 2)
        return -1;
    return parent;
}

} // namespace

pid_t os_find_child(const char *name)
{
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return -1;
    pid_t self = getpid();
    pid_t found = -1;
    while (const dirent *e = readdir(proc)) {
        char *end;
        long pid = strtol(e->d_name, &end, 10);
        char comm[16];
        if (*end != '\0' || pid <= 0 || os_comm(static_cast<pid_t>(pid), comm, sizeof comm) < 0 ||
            strcmp(comm, name) != 0 || parent_of(static_cast<pid_t>(pid)) != self)
            continue;
        found = static_cast<pid_t>(pid);
        break;
    }
    closedir(proc);
    return found;
}

int os_watchdog_open(const char *path, int timeout_s)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int timeout = timeout_s;
    ioctl(fd, WDIOC_SETTIMEOUT, &timeout);
    return fd;
}

// A write feeds a watchdog as its keep-alive call does, and lands in a file
// that stands for one. Never the magic 'V', which would allow a close to
// stop it.
int os_watchdog_feed(int fd)
{
    ssize_t written;
    while ((written = write(fd, "\n", 1)) < 0 && errno == EINTR) {
    }
    return static_cast<int>(written);
}

bool os_exists(const char *path)
{
    return access(path, F_OK) == 0;
}

pid_t os_spawn(const char *const argv[], int out_fd, int err_fd)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    child_new_session();
    // Named already, so that a failed exec is reported under the name.
    const char *slash = strrchr(argv[0], '/');
    prctl(PR_SET_NAME, slash != nullptr ? slash + 1 : argv[0]);
    child_streams(out_fd, err_fd);
    execvp(argv[0], const_cast<char *const *>(argv));
    fprintf(stderr, "%s: %s\n", argv[0], strerror(errno));
    _exit(127);
}

pid_t os_spawn_piped(const char *const argv[], int *out, int err_fd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0)
        return -1;
    pid_t pid = os_spawn(argv, fds[1], err_fd == OS_INTO_PIPE ? fds[1] : err_fd);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    *out = fds[0];
    return pid;
}

int os_replace_file(const char *path, const char *text, size_t size)
{
    char temporary[PATH_MAX];
    if (snprintf(temporary, sizeof temporary, "%s.new", path) >= static_cast<int>(sizeof temporary))
        return -1;
    unlink(temporary);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // A few lines on a tmpfs, with every signal blocked: written whole.
    bool written = write(fd, text, size) == static_cast<ssize_t>(size);
    if (close(fd) < 0 || !written || rename(temporary, path) < 0) {
        unlink(temporary);
        return -1;
    }
    return 0;
}
