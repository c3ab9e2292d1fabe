/* SPDX-License-Identifier: ISC */
// The board of the firmware's own device: what process 1 does on the real
// kernel, in the order the core calls it.
#pragma once

#include "init_core.h"


// What the device's board keeps from one of the core's calls to the next,
// in its caller's static storage.
struct device_state {
    bool data_mounted; // the store's flash or RAM is mounted on /data
};

// The record init's main hands to the core: the device's calls, with state
// as their ctx.
init_board device_board(device_state *state);

// The index N of the partition "mtdN: SIZE ERASESIZE "NAME"" named name in
// the text of /proc/mtd; -1 when there is none.
int find_mtd(const char *proc_mtd, const char *name);
