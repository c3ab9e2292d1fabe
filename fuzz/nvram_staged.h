/* SPDX-License-Identifier: ISC */
// Where the nvram harnesses keep staged changes: a file in a directory of
// their own (in memory: a file on disk rewritten at every input would set
// the pace), instead of the build-time path on the machine.
#pragma once

extern char fuzz_nvram_staged[];

// Makes the directory, names the staged file in it, and removes both at
// exit. Aborts when the directory cannot be made.
void fuzz_staged_init(void);

// Removes the staged file and what a damaged one left in its place, so an
// input starts afresh.
void fuzz_staged_clear(void);
