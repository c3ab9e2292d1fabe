// SPDX-License-Identifier: ISC
#include "fake_fw_os.h"

#include "fw_os.h"

#include <errno.h>
#include <unistd.h>

#include <string>

namespace {

// Each call writes its log line first and then answers from what a test or a daemon's fake has
// set. The effects live in a function-local static, built on first use, so another file's static
// initialiser can set them in whatever order the files are initialised.
fake::fw_os_effects &effects()
{
    static fake::fw_os_effects e;
    return e;
}

} // namespace

bool fake::set_fw_os_effects(const fw_os_effects &e)
{
    effects() = e;
    return true;
}

int os_kill(pid_t pid, int sig)
{
    fake::record("kill " + std::to_string(pid) + " " + fake::signal_name(sig));
    return effects().kill != nullptr ? effects().kill(pid, sig) : 0;
}

pid_t os_fork()
{
    fake::record("fork");
    // Failures come before pretend_fork: with fork_failures 2 and pretend_fork 0, the calls return
    // -1, -1, then 0.
    if (fake::fw_os().fork_failures > 0) {
        --fake::fw_os().fork_failures;
        errno = EAGAIN;
        return -1;
    }
    if (fake::fw_os().pretend_fork.has_value())
        return *fake::fw_os().pretend_fork;
    const pid_t pid = fork();
    if (pid > 0)
        fake::fw_os().children.push_back(pid);
    return pid;
}

unsigned os_sleep(unsigned seconds)
{
    fake::record("sleep " + std::to_string(seconds));
    fake::fw_os().on_sleep(seconds);
    return 0;
}

int os_unlink(const char *path)
{
    fake::record(std::string("unlink ") + path);
    return effects().unlink != nullptr ? effects().unlink(path) : 0;
}
