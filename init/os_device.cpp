// SPDX-License-Identifier: ISC
#include "os_device.h"

#include "child_setup.h"
#include "os_procs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/reboot.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Bounds the wait for output in os_run_output, in milliseconds.
constexpr int RUN_DEADLINE_MS = 5000;

// Kept between calls of os_console_write and os_children_output. A descriptor of -1 is not open
// yet, or could not be opened, and the next call tries again. The two members without initializers
// start at zero because the one object is static.
struct console_output {
    int own = -1;      // process 1's lines
    int children = -1; // the daemons' and the plug-in children's
    unsigned dropped;  // lines since the last one that fitted
    bool cut;          // the last line was written only in part
};

console_output output;

// Process 1's standard output (the console, or what a sandbox gave) opened
// anew: O_NONBLOCK belongs to an opening, and the console shell, which
// keeps process 1's, must not get it. /dev/console before /proc is there.
int open_nonblocking()
{
    // main has made process 1 a session leader, so without O_NOCTTY this opening could make the
    // console its controlling terminal.
    constexpr int FLAGS = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open("/proc/self/fd/1", FLAGS);
    return fd >= 0 ? fd : open("/dev/console", FLAGS);
}

// Reads what the child writes until it closes the pipe or the deadline.
void read_bounded(int fd, char *buf, size_t size, pid_t child)
{
    size_t used = 0;
    int64_t deadline = os_now_ms() + RUN_DEADLINE_MS;
    for (;;) {
        int64_t left = deadline - os_now_ms();
        pollfd p {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) {
            kill(child, SIGKILL);
            break;
        }
        // Once buf is full the rest is still read, into scratch, and thrown away: a child left
        // with a full pipe would block in its write until the deadline killed it.
        char scratch[64];
        char *to = used + 1 < size ? buf + used : scratch;
        size_t room = used + 1 < size ? size - 1 - used : sizeof scratch;
        ssize_t n = read(fd, to, room);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
        if (n > 0 && to == buf + used)
            used += static_cast<size_t>(n);
    }
    if (size > 0)
        buf[used] = '\0';
}

} // namespace

int os_mount(const char *source, const char *target, const char *type, unsigned long flags, const char *data)
{
    return mount(source, target, type, flags, data);
}

int os_umount(const char *target)
{
    return umount(target);
}

bool os_is_mountpoint(const char *path)
{
    // A mounted root lies on another device than its parent. The root directory is its own parent,
    // so for "/" the equal inode numbers tell.
    char parent[PATH_MAX];
    snprintf(parent, sizeof parent, "%s/..", path);
    struct stat here, up;
    return stat(path, &here) == 0 && stat(parent, &up) == 0 &&
           (here.st_dev != up.st_dev || here.st_ino == up.st_ino);
}

// A name that exists already counts as success, so a bring-up run again passes here; os_symlink,
// by contrast, fails on one.
int os_mkdir(const char *path)
{
    return mkdir(path, 0755) < 0 && errno != EEXIST ? -1 : 0;
}

int os_symlink(const char *target, const char *link)
{
    return symlink(target, link);
}

// A link whose target is missing counts as existing, since os_symlink could not create that name
// either.
bool os_lexists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// Inode numbers are unique only within one file system, so the devices must match too. False when
// either path cannot be read.
bool os_same_dir(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

ssize_t os_read_file(const char *path, char *buf, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || size == 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    // One byte is kept for the NUL: a size of 16 takes at most 15 bytes. A read error ends the
    // loop with what came before it, so -1 tells only of a failed open or a size of 0.
    size_t used = 0;
    ssize_t n;
    while (used + 1 < size && (n = read(fd, buf + used, size - 1 - used)) != 0) {
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            used += static_cast<size_t>(n);
    }
    close(fd);
    buf[used] = '\0';
    return static_cast<ssize_t>(used);
}

int os_each_file(const char *dir, void (*fn)(const char *name, void *arg), void *arg)
{
    DIR *d = opendir(dir);
    if (d == nullptr)
        return -1;
    while (const dirent *e = readdir(d)) {
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            fn(e->d_name, arg);
    }
    closedir(d);
    return 0;
}

int os_loopback_up()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The flags are read first and written back with IFF_UP added, so that the others stay as they
    // were.
    ifreq ifr {};
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    int rc = ioctl(fd, SIOCGIFFLAGS, &ifr);
    if (rc == 0) {
        ifr.ifr_flags |= IFF_UP;
        rc = ioctl(fd, SIOCSIFFLAGS, &ifr);
    }
    close(fd);
    return rc;
}

int os_run_output(const char *const argv[], char *buf, size_t size)
{
    // Only the output is the answer: a warning on standard error (a damaged
    // store read through its last good copy) goes where the other
    // children's do.
    int from;
    pid_t pid = os_spawn_piped(argv, &from, os_children_output());
    if (pid < 0)
        return -1;
    read_bounded(from, buf, size, pid);
    close(from);
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t os_fork_call(const char *name, int (*fn)(const char *arg), const char *arg)
{
    int out = os_children_output();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    child_new_session();
    prctl(PR_SET_NAME, name);
    // No exec closes the descriptors of process 1 (its signals, the
    // watchdog) for this child: it does so itself.
    child_streams(out, out);
    close_from(3);
    _exit(fn(arg) == 0 ? 0 : 255);
}

pid_t os_spawn_console(const char *const argv[], const char *tty)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Only the leader of a session can take a controlling terminal, so this comes before
    // TIOCSCTTY.
    child_new_session();
    int fd = tty != nullptr ? open(tty, O_RDWR) : -1;
    if (fd >= 0) {
        ioctl(fd, TIOCSCTTY, 1);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        // If the terminal was opened as 0, 1 or 2, it is already one of the streams and must stay
        // open.
        if (fd > 2)
            close(fd);
        // A Ctrl-S typed by mistake would stop every writer of the console
        // until a Ctrl-Q.
        termios tio {};
        if (tcgetattr(0, &tio) == 0) {
            tio.c_iflag &= ~static_cast<tcflag_t>(IXON);
            tcsetattr(0, TCSANOW, &tio);
        }
    }
    execv(argv[0], const_cast<char *const *>(argv));
    fprintf(stderr, "%s: %s\n", argv[0], strerror(errno));
    _exit(127);
}

void os_console_write(const char *text)
{
    if (output.own < 0)
        output.own = open_nonblocking();
    char line[512];
    int len;
    if (output.dropped > 0)
        len = snprintf(line, sizeof line, "%sinit: %u lines not shown: the console was full\n%s", output.cut ? "\n" : "",
                       output.dropped, text);
    else
        len = snprintf(line, sizeof line, "%s%s", output.cut ? "\n" : "", text);
    if (len < 0)
        return;
    // snprintf returns the length it wanted: for 600 bytes, line holds 511 and the NUL, and 511
    // are written.
    size_t size = static_cast<size_t>(len) < sizeof line ? static_cast<size_t>(len) : sizeof line - 1;
    ssize_t n = -1;
    while (output.own >= 0 && (n = write(output.own, line, size)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(size)) {
        output.dropped = 0;
        output.cut = false;
        return;
    }
    // A line written in part counts as not shown. If 40 of 100 bytes fit after a complete line,
    // dropped is 1 and cut is true, and the next line starts with a newline and the count. Without
    // a console n stays -1 and the line is counted too.
    ++output.dropped;
    output.cut = n > 0;
}

// An opening apart from output.own: a child that changes the status flags of this one leaves
// process 1's own writes non-blocking.
int os_children_output()
{
    if (output.children < 0)
        output.children = open_nonblocking();
    return output.children;
}

void os_sync()
{
    sync();
}

// The call does not flush file systems itself, so os_sync belongs before it.
int os_reboot(int command)
{
    return reboot(command);
}
