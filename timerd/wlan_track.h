/* SPDX-License-Identifier: ISC */
// WlanTrack, the timer procedure built into timerd (id 11): keeps the
// wireless client pointed at the upstream access point whose network name
// is configured, following it to a new address or channel.
#pragma once

#include "timerproc.h"

constexpr int WLAN_TRACK_ID = 11;

// One run. It does its work only in a child (armed with TIMERPROC_FORK):
// inside the daemon the record is busy and the run returns -1 at once.
// 0 when connected, unchanged or updated; -1 otherwise. An update that
// cannot be committed is logged at LOG_ERR, not announced to process 1, and
// leaves the schedule armed as it was, counting from now.
int wlan_track(timerproc *rec);
