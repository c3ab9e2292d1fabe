/* SPDX-License-Identifier: ISC */
// Running programs from process 1.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Runs argv to its end and returns its exit status (128 + signal when it was
// killed, 127 when it could not be started); its standard output and error
// go to *out when given.
int run(const std::vector<std::string> &argv, std::string *out = nullptr);

// The command line as the timeline shows it.
std::string join_args(const std::vector<std::string> &argv);
