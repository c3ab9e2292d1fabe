/* SPDX-License-Identifier: ISC */
// The simulated board's files as the sim backend reads them, from the board
// directory FW_BOARD_DIR (format in board_files.h).
#pragma once

#include <stddef.h>

// Reads board file name into buf as NUL-terminated text. Returns its length,
// or -1 when the file is missing, unreadable or does not fit in size - 1
// bytes.
int board_read(const char *name, char *buf, size_t size);

// Reads a board file that holds one word (trailing blanks and line ends
// allowed) and returns the index of that word in words[0..n-1], or -1 when
// the file is missing or holds anything else.
int board_word(const char *name, const char *const words[], int n);
