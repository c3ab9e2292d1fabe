/* SPDX-License-Identifier: ISC */
// The programs process 1 starts: their standard output and error come back
// to it through a pipe each and become timeline events.
#pragma once

#include <string>

#include <sys/types.h>

// Starts argv with its output going to the timeline under who; returns the
// pid or -1.
pid_t start_program(const std::string &who, const char *const argv[]);
