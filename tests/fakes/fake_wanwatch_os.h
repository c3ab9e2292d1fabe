/* SPDX-License-Identifier: ISC */
// Fake of the watchdog's own system call, the wait for its re-dial child,
// for unit tests: recorded in fake::calls(), between the platform calls and
// the common fake's (fake_fw_os.h, which this one brings: "sleep 1",
// "kill 4100 KILL", "fork", "unlink /tmp/ppp/link"), as "waitpid 4242".
#pragma once

#include "call_log.h"
#include "fake_fw_os.h"

#include <functional>

namespace fake {

struct wanwatch_system {
    // Run inside the wait, e.g. to deliver SIGUSR1 there.
    std::function<void()> on_waitpid = [] {};
};

// fake::reset() puts it back to the defaults above.
inline wanwatch_system &wanwatch_os()
{
    return instance<wanwatch_system>();
}

} // namespace fake
