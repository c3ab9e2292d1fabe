/* SPDX-License-Identifier: ISC */
// A command line made from a fuzz input, for the harnesses of the tools:
// one argument a line after the program's name.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr int FUZZ_ARGS_MAX = 64;

struct fuzz_argv {
    int argc;
    char *argv[FUZZ_ARGS_MAX + 2]; // null after the last, as main expects
    char *blocks[FUZZ_ARGS_MAX + 1]; // what to free: getopt may reorder argv
};

// Every argument is a heap block of its own, so that reading past one is
// caught; lines past FUZZ_ARGS_MAX are dropped. Also resets getopt, so that
// each call of a tool's main parses afresh.
void fuzz_argv_make(const uint8_t *data, size_t size, const char *program, fuzz_argv *out);
void fuzz_argv_free(fuzz_argv *args);
