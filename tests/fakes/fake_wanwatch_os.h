/* SPDX-License-Identifier: ISC */
// Fake of the watchdog's system calls and of liblauncher's start_service for
// unit tests: nothing sleeps, is signalled or forks. Each call is recorded in
// fake::calls(), between the platform calls, as "sleep 1",
// "kill 4100 KILL", "fork", "waitpid 4242", "unlink /tmp/ppp/link" and
// "start_service wan_redial".
#pragma once

#include "call_log.h"

#include <errno.h>
#include <sys/types.h>

#include <functional>

namespace fake {

struct wanwatch_system {
    // What os_fork returns; -1 fails with fork_errno.
    pid_t fork_result = 4242;
    int fork_errno = EAGAIN;
    // Run inside the sleep and the wait, e.g. to deliver SIGUSR1 there.
    std::function<void(unsigned seconds)> on_sleep = [](unsigned) {};
    std::function<void()> on_waitpid = [] {};
};

// fake::reset() puts it back to the defaults above.
inline wanwatch_system &wanwatch_os()
{
    return instance<wanwatch_system>();
}

} // namespace fake
