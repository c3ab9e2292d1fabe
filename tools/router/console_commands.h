/* SPDX-License-Identifier: ISC */
// The console's commands that drive the board, the store and the daemons.
// Each takes the words of its line and the line after the first word as
// typed; it prints its answer and returns false after printing an error.
#pragma once

#include <string>
#include <vector>

using console_args = std::vector<std::string>;

// Prints "error: why"; returns false.
bool console_error(const std::string &why);

// Word i of a as a number not below 0, or fallback when there is no word i;
// false when the word is not such a number.
bool console_number(const console_args &a, size_t i, double fallback, double *out);

bool cmd_status(const console_args &a, const std::string &rest);
bool cmd_ap(const console_args &a, const std::string &rest);
bool cmd_wan(const console_args &a, const std::string &rest);
bool cmd_pppd(const console_args &a, const std::string &rest);
bool cmd_press(const console_args &a, const std::string &rest);
bool cmd_hold(const console_args &a, const std::string &rest);
bool cmd_arm(const console_args &a, const std::string &rest);
bool cmd_stop(const console_args &a, const std::string &rest);
bool cmd_timerctl(const console_args &a, const std::string &rest);
bool cmd_get(const console_args &a, const std::string &rest);
bool cmd_set(const console_args &a, const std::string &rest);
bool cmd_show(const console_args &a, const std::string &rest);
