// SPDX-License-Identifier: ISC
#include "fake_wanwatch_os.h"

#include "fake_platform.h"
#include "os.h"

#include <errno.h>

#include <string>

using fake::record;

unsigned os_sleep(unsigned seconds)
{
    record("sleep " + std::to_string(seconds));
    fake::wanwatch_os().on_sleep(seconds);
    return 0;
}

int os_kill(pid_t pid, int sig)
{
    record("kill " + std::to_string(pid) + " " + fake::signal_name(sig));
    return 0;
}

pid_t os_fork()
{
    record("fork");
    if (fake::wanwatch_os().fork_result < 0)
        errno = fake::wanwatch_os().fork_errno;
    return fake::wanwatch_os().fork_result;
}

pid_t os_waitpid(pid_t child, int *status)
{
    record("waitpid " + std::to_string(child));
    fake::wanwatch_os().on_waitpid();
    if (status != nullptr)
        *status = 0;
    return child;
}

int os_unlink(const char *path)
{
    record(std::string("unlink ") + path);
    return 0;
}
