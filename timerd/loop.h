/* SPDX-License-Identifier: ISC */
// The daemon's start-up clock and its main loop, one pass at a time.
#pragma once

#include <time.h>

// The date the clock is set to at every start: 1976-11-30 00:00:00 UTC.
constexpr time_t START_DATE = 218160000;

// Sets the clock to START_DATE (the result is not looked at) and takes the
// last tick from the clock just set.
void set_start_clock();

// One pass of the main loop: waits up to a second for a datagram on sock.
// A datagram is handled at once and costs the pass its tick; so does a
// signal (a child that ended) that cuts the wait short. The tick runs only
// after a full second with nothing to read.
void serve_pass(int sock);
