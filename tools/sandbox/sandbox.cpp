// SPDX-License-Identifier: ISC
// sandbox: run a command in private user, pid, mount and network namespaces.
//
// The firmware programs set the clock, signal process 1, kill processes by
// name and delete routes. Inside the sandbox setting the clock is refused,
// process 1 is this program (which records what it is sent), and /tmp, /run,
// /dev, the network and the service plug-in are private.
#include "sandbox_init.h"
#include "sandbox_mounts.h"
#include "tool_options.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char usage_text[] =
    "usage: sandbox [OPTION]... [--] COMMAND [ARG]...\n"
    "Run COMMAND as process 2 of new user (mapped root), pid, mount and network\n"
    "namespaces, with private /tmp, /run and /dev, fresh /proc and /sys, and\n"
    "the loopback interface up. Exits with the command's status.\n"
    "\n"
    "  --plugin FILE     bind FILE on /lib/services.so (default: the path is absent)\n"
    "  --tmpfs DIR       mount an empty private tmpfs on DIR\n"
    "  --overlay DIR     make DIR a private copy-on-write view (writes stay inside)\n"
    "  --bind SRC:DST    bind SRC on DST, creating DST; its parent must be writable\n"
    "  --as-init         run COMMAND itself as process 1: it reaps and handles\n"
    "                    signals, and nothing is recorded\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n"
    "\n"
    "Process 1 records every SIGUSR1 and SIGTERM it receives in\n"
    "/run/sandbox/signals as 'NAME SENDER-PID REALTIME MONOTONIC', and every\n"
    "datagram sent to /dev/log as one line of /run/sandbox/syslog. It reaps\n"
    "orphans and forwards SIGINT and SIGHUP to the command.\n"
    "\n"
    "The options end at COMMAND: its own options are its own. Exit status: the\n"
    "command's (128 + N when signal N ended it), 125 when the sandbox cannot be\n"
    "made, 2 for a usage error.\n";

int write_file(const char *path, const char *text)
{
    int fd = open(path, O_WRONLY);
    if (fd < 0)
        return -1;
    ssize_t n = write(fd, text, strlen(text));
    close(fd);
    return n == static_cast<ssize_t>(strlen(text)) ? 0 : -1;
}

// Map our own user to root inside, so the command may mount and configure the
// network in its namespaces but holds no power over the machine's.
int enter_namespaces()
{
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET) < 0) {
        perror("sandbox: unshare");
        return -1;
    }
    char map[64];
    snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(uid));
    if (write_file("/proc/self/uid_map", map) < 0 || write_file("/proc/self/setgroups", "deny\n") < 0) {
        perror("sandbox: uid_map");
        return -1;
    }
    snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(gid));
    if (write_file("/proc/self/gid_map", map) < 0) {
        perror("sandbox: gid_map");
        return -1;
    }
    return 0;
}

int wait_for(pid_t pid)
{
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 255;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char **argv)
{
    tool_begin(argv, "sandbox");
    mount_plan plan;
    switch (parse_mount_plan(argc, argv, &plan)) {
    case PLAN_HELP:
        return tool_help(usage_text);
    case PLAN_VERSION:
        return tool_version();
    case PLAN_BAD:
        return tool_usage_error(nullptr);
    case PLAN_RUN:
        break;
    }
    if (enter_namespaces() < 0)
        return 125;

    pid_t init = fork();
    if (init < 0) {
        perror("sandbox: fork");
        return 125;
    }
    if (init == 0) {
        // Process 1 of the new pid namespace: dies with its starter, so a
        // killed test run never leaves a namespace behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A session of its own: a kill(0, ...) inside must not reach the
        // process group of whoever started the sandbox.
        setsid();
        if (apply_mount_plan(&plan) < 0)
            _exit(125);
        if (plan.command_is_init)
            _exit(exec_as_init(plan.argv));
        _exit(run_init(plan.argv));
    }
    return wait_for(init);
}
