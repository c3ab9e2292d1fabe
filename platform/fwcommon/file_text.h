/* SPDX-License-Identifier: ISC */
// Small text files of /proc, /sys and the board directory, read whole.
#pragma once

#include <stddef.h>

// Reads the file at path into buf as NUL-terminated text. Returns its
// length, or -1 with errno set when it cannot be read or does not fit in
// size - 1 bytes (EFBIG). A file may hold NUL bytes: callers go by the
// length.
int read_text(const char *path, char *buf, size_t size);

// Length of text once trailing blanks and line ends are dropped.
size_t trimmed_length(const char *text, size_t len);
