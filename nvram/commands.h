/* SPDX-License-Identifier: ISC */
// The commands of an nvram run, read from its command line or from the
// staged changes of earlier runs.
#pragma once

enum command_kind { CMD_GET, CMD_SET, CMD_UNSET, CMD_SHOW, CMD_COMMIT, CMD_RESTORE };

struct command {
    command_kind kind;
    const char *name;  // get, set and unset
    const char *value; // set
};

// Why a list of words is not a list of commands, and the word at fault.
struct command_error {
    const char *why;
    const char *word;
};

// Reads count words into cmds (room for count), splitting a set's
// NAME=VALUE in place. Returns the number of commands, or -1 with *error
// filled.
int parse_commands(char **words, int count, command *cmds, command_error *error);
