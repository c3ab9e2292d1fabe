/* SPDX-License-Identifier: ISC */
// A tool run in a child that the test first sets up (its descriptors, its
// limits), for what fwtest::run cannot arrange.
#pragma once

#include "fw_test.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace cstest {

// Runs argv after set_up, in the child; its exit status, 128 + signal when
// one ended it.
inline int run_set_up(std::vector<std::string> argv, const std::function<void()> &set_up)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        set_up();
        std::vector<char *> v;
        for (auto &a : argv)
            v.push_back(a.data());
        v.push_back(nullptr);
        execv(v[0], v.data());
        _exit(127);
    }
    int status = fwtest::wait_status(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace cstest
