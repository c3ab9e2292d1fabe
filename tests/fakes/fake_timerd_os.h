/* SPDX-License-Identifier: ISC */
// timerd's operating-system calls (os.h) for unit tests and the fuzz
// target: the clock is a number the test sets (settimeofday sets it too),
// the loop's wait ends as the test scripts it, fork really forks unless
// told otherwise, and clock settings, sleeps, signals and log lines only
// take their place, in order, in the call log (call_log.h):
// "settimeofday 218160000 0", "sleep 1", "kill 1 USR1", "syslog 6 <line>".
#pragma once

#include "call_log.h"

#include <stdint.h>
#include <sys/types.h>

#include <deque>
#include <vector>

namespace fake {

struct timerd_system {
    int32_t now = 218160000;
    // What the next waits of the loop return, in order: 0 (a quiet second),
    // -1 (cut short by a signal, errno EINTR) or 1 (the socket is readable).
    // With none left a wait returns 0.
    std::deque<int> waits;
    // The next so many forks fail with EAGAIN.
    int fork_failures = 0;
    // Not 0: what every fork returns instead of forking, as to a parent
    // whose child never runs.
    pid_t pretend_child = 0;
    // Children that forks made, for the test to wait for.
    std::vector<pid_t> children;
};

// fake::reset() puts it back to the defaults above.
inline timerd_system &timerd_os()
{
    return instance<timerd_system>();
}

} // namespace fake
