/* SPDX-License-Identifier: ISC */
// The console's commands, one for each line of console_commands.def: those
// that drive the board, the store and the daemons are in
// console_commands.cpp, those of the console itself in console.cpp. Each
// takes the words of its line and the line after the first word as typed;
// it prints its answer and returns false after printing an error.
#pragma once

#include "console_table.h"

#include <string>

// Prints "error: why"; returns false.
bool console_error(const std::string &why);

#define CONSOLE_COMMAND(name, consoles, synopsis, fallback, help) \
    bool cmd_##name(const console_args &a, const std::string &rest);
#include "console_commands.def"
#undef CONSOLE_COMMAND
