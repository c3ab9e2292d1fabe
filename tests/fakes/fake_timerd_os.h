/* SPDX-License-Identifier: ISC */
// timerd's own operating-system calls (os.h) for unit tests and the fuzz
// target: the clock is a number the test sets (settimeofday sets it too),
// the loop's wait ends as the test scripts it, and clock settings and log
// lines only take their place, in order, in the call log (call_log.h):
// "settimeofday 218160000 0", "syslog 6 <line>". Forks, sleeps and signals
// are the common fake's (fake_fw_os.h), which this one brings.
#pragma once

#include "call_log.h"
#include "fake_fw_os.h"

#include <stdint.h>

#include <deque>

namespace fake {

struct timerd_system {
    int32_t now = 218160000;
    // What the next waits of the loop return, in order: 0 (a quiet second),
    // -1 (cut short by a signal, errno EINTR) or 1 (the socket is readable).
    // With none left a wait returns 0.
    std::deque<int> waits;
};

// fake::reset() puts it back to the defaults above.
inline timerd_system &timerd_os()
{
    return instance<timerd_system>();
}

} // namespace fake
