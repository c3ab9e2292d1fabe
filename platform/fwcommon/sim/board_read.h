// The simulated board: what the host lacks (wireless client, access-point
// scan, reset button) comes from plain text files in the board directory.
// The format is described in board_read.cpp and in the README.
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
