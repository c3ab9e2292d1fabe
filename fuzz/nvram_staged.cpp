// SPDX-License-Identifier: ISC
#include "nvram_staged.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

char fuzz_nvram_staged[64];

namespace {

char staged_dir[] = "/dev/shm/fuzz-nvram.XXXXXX";
// The staged file's lock, and where a damaged one is set aside (a file, or
// with a directory at the staged path, that directory).
char staged_lock[80];
char staged_aside[80];

void remove_staged_dir()
{
    fuzz_staged_clear();
    unlink(staged_lock);
    rmdir(staged_dir);
}

} // namespace

void fuzz_staged_init(void)
{
    if (mkdtemp(staged_dir) == nullptr)
        abort();
    snprintf(fuzz_nvram_staged, sizeof fuzz_nvram_staged, "%s/staged", staged_dir);
    snprintf(staged_lock, sizeof staged_lock, "%s.lock", fuzz_nvram_staged);
    snprintf(staged_aside, sizeof staged_aside, "%s.bad", fuzz_nvram_staged);
    atexit(remove_staged_dir);
}

void fuzz_staged_clear(void)
{
    unlink(fuzz_nvram_staged);
    if (rmdir(staged_aside) < 0)
        unlink(staged_aside);
}
