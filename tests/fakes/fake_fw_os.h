/* SPDX-License-Identifier: ISC */
// The one fake of the daemons' common system calls (fw_os.h), linked beside
// any daemons' own fakes: a signal, a sleep, a fork and an unlink each take
// their place, in order, in the call log (call_log.h) as "kill 4100 KILL",
// "sleep 1", "fork" and "unlink /tmp/ppp/link". Nothing is signalled, slept
// or removed; a fork forks for real unless the test pretends one.
#pragma once

#include "call_log.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

namespace fake {

struct fw_os_system {
    // The next so many forks fail with EAGAIN.
    int fork_failures = 0;
    // Unset: a fork really forks, and the children are kept below for the
    // test to wait for. Set: what every fork returns instead, 0 as in the
    // child, a pid as to a parent whose child never runs.
    std::optional<pid_t> pretend_fork;
    std::vector<pid_t> children;
    // Run inside each sleep, e.g. to deliver a signal there.
    std::function<void(unsigned seconds)> on_sleep = [](unsigned) {};
};

// fake::reset() puts it back to the defaults above.
inline fw_os_system &fw_os()
{
    return instance<fw_os_system>();
}

// What signals and unlinks do in a daemon's fake that models processes or
// files (the init's): os_kill and os_unlink return what these return, and
// succeed when none is set. A fake sets them once, from a static; reset()
// keeps them.
struct fw_os_effects {
    int (*kill)(pid_t pid, int sig) = nullptr;
    int (*unlink)(const char *path) = nullptr;
};
// Returns true, for a static to keep.
bool set_fw_os_effects(const fw_os_effects &effects);

} // namespace fake
