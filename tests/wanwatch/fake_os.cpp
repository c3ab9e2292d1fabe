/*
 * Stands in for the system calls behind the os_ functions: each hands a line describing the call
 * to fake::record and returns a harmless or preset result. Tests steer it through the shared
 * fake::os_state().
 */
#include "fake_os.h"

#include "fake_platform.h"
#include "os.h"

#include <errno.h>

#include <string>

namespace fake {

os &os_state()
{
    static os o;
    return o;
}

} // namespace fake

namespace {

// Assigning a fresh object puts the hooks and the fork result back to their defaults.
[[maybe_unused]] const bool registered = fake::on_reset([] { fake::os_state() = fake::os{}; });

using fake::record;

} // namespace

unsigned os_sleep(unsigned seconds)
{
    record("sleep " + std::to_string(seconds));
    fake::os_state().on_sleep(seconds);
    return 0;
}

int os_kill(pid_t pid, int sig)
{
    record("kill " + std::to_string(pid) + " " + std::to_string(sig));
    return 0;
}

pid_t os_fork()
{
    record("fork");
    if (fake::os_state().fork_result < 0)
        errno = fake::os_state().fork_errno;
    return fake::os_state().fork_result;
}

pid_t os_waitpid(pid_t child, int *status)
{
    record("waitpid " + std::to_string(child));
    fake::os_state().on_waitpid();
    if (status != nullptr)
        *status = 0;
    return child;
}

int os_unlink(const char *path)
{
    record(std::string("unlink ") + path);
    return 0;
}
