// The board of the firmware's own device: what process 1 does on the real
// kernel, in the order the core calls it.
#pragma once

#include "init_core.h"

// The record init's main hands to the core.
extern const init_board DEVICE_BOARD;

// The index N of the partition "mtdN: SIZE ERASESIZE "NAME"" named name in
// the text of /proc/mtd; -1 when there is none.
int find_mtd(const char *proc_mtd, const char *name);
