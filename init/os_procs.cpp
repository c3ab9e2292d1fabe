#include "os_procs.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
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

int os_kill(pid_t pid, int sig)
{
    return kill(pid, sig);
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

bool os_exists(const char *path)
{
    return access(path, F_OK) == 0;
}

void os_unlink(const char *path)
{
    unlink(path);
}

void os_reset_signals()
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

pid_t os_spawn(const char *const argv[], int out_fd)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    os_reset_signals();
    setsid();
    // Named already, so that a failed exec is reported under the name.
    const char *slash = strrchr(argv[0], '/');
    prctl(PR_SET_NAME, slash != nullptr ? slash + 1 : argv[0]);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        if (null_fd > 0)
            close(null_fd);
    }
    if (out_fd >= 0) {
        dup2(out_fd, 1);
        dup2(out_fd, 2);
        if (out_fd > 2)
            close(out_fd);
    }
    execvp(argv[0], const_cast<char *const *>(argv));
    fprintf(stderr, "%s: %s\n", argv[0], strerror(errno));
    _exit(127);
}

pid_t os_spawn_piped(const char *const argv[], int *out)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0)
        return -1;
    pid_t pid = os_spawn(argv, fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    *out = fds[0];
    return pid;
}
