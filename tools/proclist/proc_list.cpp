// SPDX-License-Identifier: ISC
#include "proc_list.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

namespace proclist {

namespace {

// The file's first line, "" when there is no such process (any more).
std::string proc_line(pid_t pid, const char *file)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), file);
    FILE *f = fopen(path, "re");
    if (f == nullptr)
        return "";
    char buf[512];
    std::string line = fgets(buf, sizeof buf, f) != nullptr ? buf : "";
    fclose(f);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

bool is_zombie(pid_t pid)
{
    // "PID (name) S ...": the name may hold spaces and parentheses, the
    // state follows the last parenthesis.
    std::string stat = proc_line(pid, "stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

template <typename Pred>
std::vector<pid_t> scan(Pred pred)
{
    std::vector<pid_t> pids;
    DIR *dir = opendir("/proc");
    if (dir == nullptr)
        return pids;
    while (dirent *e = readdir(dir)) {
        char *end;
        long pid = strtol(e->d_name, &end, 10);
        if (*end == '\0' && pid > 0 && pred(static_cast<pid_t>(pid)))
            pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
    return pids;
}

} // namespace

std::vector<pid_t> pids_named(const std::string &name)
{
    return scan([&](pid_t pid) { return proc_line(pid, "comm") == name; });
}

std::vector<pid_t> live_pids_named(const std::string &name)
{
    return scan([&](pid_t pid) { return proc_line(pid, "comm") == name && !is_zombie(pid); });
}

std::vector<pid_t> zombies()
{
    return scan(is_zombie);
}

} // namespace proclist
