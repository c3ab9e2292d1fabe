/* SPDX-License-Identifier: ISC */
// The command-line conventions of the firmware's tools: options parsed with
// getopt_long (both --name VALUE and --name=VALUE), -h/--help and --version
// on each, messages that begin with the tool's name, exit status 2 for a
// usage error.
#pragma once

#include <getopt.h>

constexpr int EXIT_USAGE = 2;

// getopt_long's value for --version, which has no short form.
constexpr int OPT_VERSION = 0x100;

// Names the tool in every message, getopt's included, whatever path it
// was started by.
void tool_begin(char **argv, const char *name);

// "TOOL: TEXT" (when format is not null) and the hint to --help on standard
// error; returns EXIT_USAGE. getopt_long has already said what was wrong
// when it returned '?' or ':'.
[[gnu::format(printf, 1, 2)]] int tool_usage_error(const char *format, ...);

// Whether what went to standard output so far reached it: 0, or 1 after
// "TOOL: standard output: ERROR" on standard error (a full disk, a closed
// descriptor).
int tool_output_status();

// The usage text on standard output; returns tool_output_status().
int tool_help(const char *text);

// "TOOL (fwsys) VERSION" on standard output; returns tool_output_status().
int tool_version();
