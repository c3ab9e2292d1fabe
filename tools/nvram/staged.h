// Changes staged by `nvram -n`: the set and unset commands of earlier runs
// that are not committed yet, which every nvram run reads first. They live
// in a file on a RAM file system (FW_NVRAM_STAGED), so that a restart drops
// them as it drops a process's uncommitted changes. A run holds an
// exclusive lock on the file until it ends, so runs take turns.
#pragma once

#include "commands.h"

struct staged_file {
    int fd = -1; // -1: no staged changes, and none to save
    char *data = nullptr;
    char **words = nullptr;
    int count = 0;
};

// Opens and locks the file when it exists, creating it (mode 0600) when
// create is set, and reads its words. 0, or -1 after a message.
int staged_open(staged_file *s, bool create);

// Unlocks and closes the file, and frees what staged_open read.
void staged_close(staged_file *s);

// Replaces the staged changes with the set and unset commands of cmds (the
// last one for each name). 0, or -1 after a message.
int staged_save(const staged_file *s, const command *cmds, int count);
