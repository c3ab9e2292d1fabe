// SPDX-License-Identifier: ISC
#include "procs.h"

#include "os_procs.h"

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with a pipe on its output, drains the pipe, then reaps the child and turns its
// wait status into one number; a helper flattens an argument list into one line.
int run(const std::vector<std::string> &argv, std::string *out, run_errors errors)
{
    std::vector<const char *> args;
    for (const std::string &a : argv)
        args.push_back(a.c_str());
    args.push_back(nullptr);
    int from;
    pid_t pid = os_spawn_piped(args.data(), &from, errors == RUN_ERRORS_APART ? -1 : OS_INTO_PIPE);
    if (pid < 0)
        return 127;
    std::string text;
    char buf[4096];
    ssize_t n;
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    while ((n = read(from, buf, sizeof buf)) != 0) {
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    }
    close(from);
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        // *out stays untouched on this path.
        if (errno != EINTR)
            return 127;
    }
    if (out != nullptr)
        *out = text;
    // A child killed by SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string join_args(const std::vector<std::string> &argv)
{
    std::string line;
    for (const std::string &a : argv) {
        // Nothing is quoted: {"a b"} and {"a", "b"} give the same line.
        if (!line.empty())
            line += ' ';
        line += a;
    }
    return line;
}
