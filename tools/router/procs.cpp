#include "procs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Process 1 blocks and catches what it handles; a program it starts must
// find the defaults it would get from a real init.
void reset_for_exec(int out_fd)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        close(null_fd);
    }
    if (out_fd >= 0) {
        dup2(out_fd, 1);
        dup2(out_fd, 2);
        if (out_fd > 2)
            close(out_fd);
    }
}

std::string read_small(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "re");
    if (f == nullptr)
        return "";
    char buf[256];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    return std::string(buf, n);
}

} // namespace

pid_t spawn(const std::vector<std::string> &argv, int out_fd)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        reset_for_exec(out_fd);
        execvp(args[0], args.data());
        fprintf(stderr, "%s: %s\n", args[0], strerror(errno));
        _exit(127);
    }
    return pid;
}

int run(const std::vector<std::string> &argv, std::string *out)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0)
        return 127;
    pid_t pid = spawn(argv, fds[1]);
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) != 0) {
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(fds[0]);
    if (pid < 0)
        return 127;
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 127;
    }
    if (out != nullptr)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string comm_of(pid_t pid)
{
    std::string name = read_small("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

std::vector<pid_t> pids_named(const std::string &name)
{
    std::vector<pid_t> pids;
    DIR *dir = opendir("/proc");
    if (dir == nullptr)
        return pids;
    while (dirent *d = readdir(dir)) {
        char *end;
        long pid = strtol(d->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || comm_of(static_cast<pid_t>(pid)) != name)
            continue;
        // "Name\tState" and so on: a zombie has ended already.
        std::string status = read_small("/proc/" + std::string(d->d_name) + "/status");
        if (status.find("State:\tZ") == std::string::npos)
            pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
    return pids;
}

std::string describe_status(int wait_status)
{
    if (WIFEXITED(wait_status))
        return "exited with status " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        const char *abbrev = sigabbrev_np(WTERMSIG(wait_status));
        return std::string("killed by SIG") + (abbrev != nullptr ? abbrev : std::to_string(WTERMSIG(wait_status)).c_str());
    }
    return "stopped";
}

std::string join_args(const std::vector<std::string> &argv)
{
    std::string line;
    for (const std::string &a : argv) {
        if (!line.empty())
            line += ' ';
        line += a;
    }
    return line;
}
