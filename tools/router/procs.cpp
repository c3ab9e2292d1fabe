#include "procs.h"

#include "os_procs.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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

int run(const std::vector<std::string> &argv, std::string *out)
{
    std::vector<const char *> args;
    for (const std::string &a : argv)
        args.push_back(a.c_str());
    args.push_back(nullptr);
    int from;
    pid_t pid = os_spawn_piped(args.data(), &from);
    if (pid < 0)
        return 127;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(from, buf, sizeof buf)) != 0) {
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(from);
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
    char name[32];
    return os_comm(pid, name, sizeof name) == 0 ? name : "";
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
