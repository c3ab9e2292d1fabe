/* SPDX-License-Identifier: ISC */
// The console's commands as console_commands.def describes them, for the
// simulator's console and for the tests that hold the board's to the same
// table.
#pragma once

#include <stddef.h>

#include <iterator>
#include <string>
#include <vector>

using console_args = std::vector<std::string>;

enum console_scope { CONSOLE_both, CONSOLE_simulator };

struct console_command {
    const char *name;
    console_scope consoles;
    const char *synopsis;
    const char *fallback; // "" when the command has no default
    const char *help;     // %s: the default
};

inline constexpr console_command CONSOLE_COMMANDS[] = {
#define CONSOLE_COMMAND(name, consoles, synopsis, fallback, help) {#name, CONSOLE_##consoles, synopsis, fallback, help},
#include "console_commands.def"
#undef CONSOLE_COMMAND
};
inline constexpr size_t CONSOLE_COMMAND_COUNT = std::size(CONSOLE_COMMANDS);

// The command of that name, or nullptr.
const console_command *console_find(const std::string &name);

// Word i of a as a number not below 0, or the default of command a[0] when
// there is no word i; false when the word is not such a number or there is
// no default, and then out is left as it was.
bool console_number(const console_args &a, size_t i, double *out);

// The line help prints for c: two spaces, the name and synopsis in a column
// of 26, the help with the default in it.
std::string console_help_line(const console_command &c);
