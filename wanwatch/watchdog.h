/* SPDX-License-Identifier: ISC */
// The WAN link watchdog's poll: port link, connection state, the re-dial
// countdown, the PPP daemon kill and the re-dial child.
#pragma once

#include <signal.h>

struct wanwatch_state {
    // Reload value of the countdown, from the command line; fixed after
    // start-up.
    int redial_timeout;
    // Polls a down connection is still given before the watchdog re-dials.
    int redial_countdown;
    // Written by request_redial as well as by the loop, so each test in the
    // loop reads them afresh.
    volatile sig_atomic_t redial_pending; // a re-dial is due
    volatile sig_atomic_t redial_forced;  // SIGUSR1: re-dial without waiting
};

// All of the watchdog's state, for the life of the process.
extern wanwatch_state wanwatch;

static_assert(sizeof(sig_atomic_t) == 4, "the flags are 32-bit integers like the countdown");

// SIGUSR1 handler: asks for an immediate re-dial.
void request_redial(int sig);

// Sets the countdown for the text of the command line, read as atoi reads
// it (a non-number gives 0, a negative number stays negative) with numbers
// outside int brought to INT_MIN or INT_MAX. The flags start at 0 and are
// left alone: a request that came while the watchdog started stands.
void watchdog_init(const char *countdown_text);

// One poll: sleeps a second unless forced, reads the port (again after five
// seconds when it has no link), kills the PPP daemon and re-dials when due,
// waiting for the re-dial child. A failed fork ends the process with
// status 1.
void wanwatch_poll();
