#include "fake_os.h"

#include "fake_platform.h"
#include "os_calls.h"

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

[[maybe_unused]] const bool registered = fake::on_reset([] { fake::os_state() = fake::os{}; });

using fake::record;

} // namespace

void os_sleep(unsigned seconds)
{
    record("sleep " + std::to_string(seconds));
    fake::os_state().on_sleep(seconds);
}

void os_kill(pid_t pid, int sig)
{
    record("kill " + std::to_string(pid) + " " + std::to_string(sig));
}

pid_t os_fork()
{
    record("fork");
    if (fake::os_state().fork_result < 0)
        errno = fake::os_state().fork_errno;
    return fake::os_state().fork_result;
}

void os_waitpid(pid_t child)
{
    record("waitpid " + std::to_string(child));
    fake::os_state().on_waitpid();
}

void os_unlink(const char *path)
{
    record(std::string("unlink ") + path);
}
