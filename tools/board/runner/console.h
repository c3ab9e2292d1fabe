/* SPDX-License-Identifier: ISC */
// The board's console as the runner drives it: commands typed into the
// board's shell, their output and exit status read back, and everything
// else the board prints put on the timeline.
#pragma once

#include <functional>
#include <string>

// Starts listening to the board: kernel banners, the init's and the
// board's messages and the syslog go on the timeline.
void console_attach();

// fn sees every console line that is neither an answer nor an event.
void console_listen(std::function<void(const std::string &)> fn);

// Boots seen so far (kernel banners).
int console_boots();

// How long a boot may take until the board's shell answers. A boot after a
// long run can take minutes on a busy machine: the emulated flash is slow to
// read, and 108 s from the kernel's banner to the init's first line has been
// seen. Generous, so that only a board that never comes up fails.
constexpr double BOOT_DEADLINE = 600.0;

// Waits until the board's shell answers; false after seconds.
bool console_ready(double seconds);

// Runs a shell command line on the board; returns its exit status, or -1
// when no answer came within seconds. Its output goes into *out.
int console_run(const std::string &command, std::string *out = nullptr, double seconds = 60);

// Runs command until its output satisfies ok, or seconds pass.
bool console_until(const std::string &command, const std::function<bool(const std::string &)> &ok,
                   double seconds);

// Lets the board run for seconds, reading what it prints.
void console_idle(double seconds);
