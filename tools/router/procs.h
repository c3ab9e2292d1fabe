/* SPDX-License-Identifier: ISC */
// Running programs from process 1.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Runs argv to its end and returns its exit status (128 + signal when it was
// killed, 127 when it could not be started); its standard output, and its
// errors unless apart, go to *out when given. Errors apart go to this
// process's standard error: a warning is then never read as a value.
enum run_errors { RUN_ERRORS_IN_OUTPUT, RUN_ERRORS_APART };
int run(const std::vector<std::string> &argv, std::string *out = nullptr,
        run_errors errors = RUN_ERRORS_IN_OUTPUT);

// The command line as the timeline shows it.
std::string join_args(const std::vector<std::string> &argv);
