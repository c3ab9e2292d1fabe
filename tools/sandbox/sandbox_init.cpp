// SPDX-License-Identifier: ISC
#include "sandbox_init.h"

#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Runs as process 1 of the sandbox, either turning into the command through exec or forking it and
// looping over two descriptors. In the loop, signals arrive as data from a signalfd and log
// messages from the /dev/log socket, and both end up in the record files. SIGCHLD leads to reap,
// and once the command has ended the socket is drained and its status returned. The private mounts
// must be in place first, because the records live under /run/sandbox and the socket in the new
// /dev.
constexpr int HANDLED[] = {SIGCHLD, SIGUSR1, SIGTERM, SIGINT, SIGHUP};

int open_record(const char *path)
{
    // O_APPEND keeps writes at the current end even if the command truncates the file, and
    // O_CLOEXEC keeps the descriptor out of the command.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        fprintf(stderr, "sandbox: %s: %s\n", path, strerror(errno));
    return fd;
}

// A new network namespace starts with lo down. Failures are ignored, and the command then runs
// without loopback.
void bring_up_loopback()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ifreq ifr{};
    strcpy(ifr.ifr_name, "lo");
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags |= IFF_UP;
        ioctl(fd, SIOCSIFFLAGS, &ifr);
    }
    close(fd);
}

int open_dev_log()
{
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/log");
    // The address must not exist yet, so this counts on the fresh /dev that private_dev mounted.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        perror("sandbox: /dev/log");
        return -1;
    }
    chmod("/dev/log", 0666);
    return fd;
}

void record_signal(int fd, const signalfd_siginfo &si)
{
    timespec real, mono;
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    char line[128];
    int n = snprintf(line, sizeof line, "%s %u %lld.%09ld %lld.%09ld\n",
                     si.ssi_signo == SIGUSR1 ? "SIGUSR1" : "SIGTERM", si.ssi_pid,
                     static_cast<long long>(real.tv_sec), real.tv_nsec,
                     static_cast<long long>(mono.tv_sec), mono.tv_nsec);
    if (write(fd, line, n) != n)
        perror("sandbox: record signal");
}

void record_syslog(int log_fd, int out_fd)
{
    char msg[2048];
    // One byte stays free, so a full read of 2047 bytes still has room for the newline added
    // below.
    ssize_t n = recv(log_fd, msg, sizeof msg - 1, MSG_DONTWAIT);
    if (n <= 0)
        return;
    // syslog(3) ends some lines with a newline of its own; keep one per entry.
    if (msg[n - 1] != '\n')
        msg[n++] = '\n';
    if (write(out_fd, msg, n) != n)
        perror("sandbox: record syslog");
}

// Reaps every ended child; returns true once the command itself has ended.
bool reap(pid_t command, int *status)
{
    bool ended = false;
    int st;
    pid_t pid;
    // One SIGCHLD can stand for several ended children, so collect until none is left.
    while ((pid = waitpid(-1, &st, WNOHANG)) > 0) {
        if (pid == command) {
            *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            ended = true;
        }
    }
    return ended;
}

pid_t start_command(char **argv, const sigset_t *old_mask)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Defaults go back before the mask does; the other way round, a signal arriving in between
        // would be swallowed by the empty handler.
        for (int sig : HANDLED)
            signal(sig, SIG_DFL);
        sigprocmask(SIG_SETMASK, old_mask, nullptr);
        execvp(argv[0], argv);
        fprintf(stderr, "sandbox: %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    return pid;
}

void ignore_signal(int) {}

} // namespace

int exec_as_init(char **argv)
{
    bring_up_loopback();
    execvp(argv[0], argv);
    fprintf(stderr, "sandbox: %s: %s\n", argv[0], strerror(errno));
    return 127;
}

int run_init(char **argv)
{
    bring_up_loopback();
    int signals_out = open_record(SANDBOX_SIGNALS);
    int syslog_out = open_record(SANDBOX_SYSLOG);
    int log_fd = open_dev_log();
    if (signals_out < 0 || syslog_out < 0 || log_fd < 0)
        return 125;

    // The kernel drops signals to a namespace's init that has no handler;
    // with handlers in place and the signals blocked, signalfd sees them all.
    sigset_t mask, old_mask;
    sigemptyset(&mask);
    for (int sig : HANDLED) {
        signal(sig, ignore_signal);
        sigaddset(&mask, sig);
    }
    sigprocmask(SIG_BLOCK, &mask, &old_mask);
    int sig_fd = signalfd(-1, &mask, SFD_CLOEXEC);

    // The signals are already blocked here, so the SIGCHLD of a command that ends at once stays
    // pending until the loop reads it.
    pid_t command = start_command(argv, &old_mask);
    if (command < 0 || sig_fd < 0) {
        perror("sandbox: start");
        return 125;
    }
    int status = 0;
    for (;;) {
        pollfd fds[] = {{sig_fd, POLLIN, 0}, {log_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return 125;
        if (fds[1].revents & POLLIN)
            record_syslog(log_fd, syslog_out);
        if (!(fds[0].revents & POLLIN))
            continue;
        signalfd_siginfo si;
        if (read(sig_fd, &si, sizeof si) != sizeof si)
            continue;
        switch (si.ssi_signo) {
        case SIGCHLD:
            if (reap(command, &status)) {
                // Messages sent just before the command ended may still be queued; write them out
                // before returning ends process 1.
                while (poll(fds + 1, 1, 0) > 0)
                    record_syslog(log_fd, syslog_out);
                return status;
            }
            break;
        case SIGUSR1:
        case SIGTERM:
            record_signal(signals_out, si);
            break;
        default:
            kill(command, si.ssi_signo);
            break;
        }
    }
}
