/* SPDX-License-Identifier: ISC */
// The join rule's seam on the system: the monotonic clock, real sleeps,
// the board's connection state, the backend's ask, and background
// attempts each in a child process.
#pragma once

#include "join_rule.h"

extern const join_seam SYSTEM_JOIN;
