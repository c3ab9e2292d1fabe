/* SPDX-License-Identifier: ISC */
// The text form of a variable, NAME=VALUE on one line, shared by the
// defaults list built into the defaults image and by `nvram show`, so that
// what show prints can be a defaults list. Bytes that would break the line
// form are escaped with a backslash: \\ (backslash), \n (newline) and \xHH
// for every other control byte (0x01-0x1F, 0x7F) and for a name's leading
// '#' (which would make the line a comment). Every other byte, '=', quotes
// and bytes 0x80-0xFF included, stands for itself.
#pragma once

#include <stdio.h>

// Writes name to out, escaped as in a line of the list.
void text_print_name(FILE *out, const char *name);

// Writes name=value and a newline to out, escaped.
void text_print_pair(FILE *out, const char *name, const char *value);

// Turns escaped text into its bytes, in place. -1 for a bad escape or one
// that gives a NUL byte.
int text_unescape(char *text);
