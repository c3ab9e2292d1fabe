/* SPDX-License-Identifier: ISC */
// Recording stand-in for the monitor's own system calls (os.h): each is
// recorded in the call log (call_log.h), in order with the support
// library's calls and the common fake's ("kill 1 TERM", fake_fw_os.h, which
// this one brings), as "setitimer 0 100000 0 100000" (the first expiry,
// then the interval) and "write_stderr Reboot\n". The interval timer is
// only modelled: the test delivers the ticks itself.
#pragma once

#include "call_log.h"
#include "fake_fw_os.h"

namespace fake {

struct buttond_system {
    // The timer's current interval in microseconds; 0 when stopped. A test
    // sets it as the program's start-up leaves it.
    long period_usec = 0;
};

// fake::reset() puts it back to the default above.
inline buttond_system &buttond_os()
{
    return instance<buttond_system>();
}

} // namespace fake
