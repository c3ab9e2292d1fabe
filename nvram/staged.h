/* SPDX-License-Identifier: ISC */
// Changes staged by `nvram -n`: set and unset commands kept in a file on a
// RAM file system (FW_NVRAM_STAGED), so that a restart drops them as it
// drops a process's uncommitted changes, until an explicit `nvram commit`
// folds them into the store. Nothing else reads them.
//
// The file is replaced whole, through a fresh temporary name and rename,
// never rewritten in place. Runs that stage or commit take turns on a lock
// file beside it (FW_NVRAM_STAGED.lock), held only while the file is read
// and saved or removed, never while a run writes its output; `nvram
// restore` takes no lock at all. A file that is not a regular file of this
// user, or whose words are not a list of changes, is reported, moved to
// FW_NVRAM_STAGED.bad and read as no staged changes.
#pragma once

#include "commands.h"

#include <stddef.h>

struct staged_changes {
    int lock = -1;
    char *data = nullptr;
    command *cmds = nullptr; // sets and unsets, oldest first, into data
    int count = 0;
    bool present = false;    // the file was there and read
    bool damaged = false;    // it was set aside
};

// Reads the file's text (size bytes at data, which has room for one more
// and which s takes over) into s's commands. False when it is not a list of
// changes.
bool staged_parse(char *data, size_t size, staged_changes *s);

// Takes the lock and reads the staged changes. 0 (also when the file was
// damaged: s->damaged), or -1 after a message, unlocked.
int staged_begin(staged_changes *s);

// Saves s's changes followed by own (its sets and unsets, in order) as the
// staged changes. 0, or -1 after a message with the file as it was.
int staged_save(const staged_changes *s, const command *own, int count);

// Unlocks and frees what staged_begin read.
void staged_end(staged_changes *s);

// Drops whatever stands at the staged file's path, unread: restore calls
// it without the lock, commit with it. 0, or -1 after a message.
int staged_drop();
