/* SPDX-License-Identifier: ISC */
// Helpers of the tests that use the real store inside the sandbox, where
// its directory is a private copy and the built defaults image is in place.
#pragma once

#include "store_paths.h"

#include <functional>
#include <string>
#include <vector>

namespace cstest {

// No store file nor previous copy (first boot) and no uncommitted change in
// this process.
void reset_store();

// Every byte value but NUL, and the characters that break line formats.
std::string awkward_value();

// A child that had not ended after a minute (it is killed).
constexpr int CHILD_HUNG = 1000;

// The nvram command: exit status (CHILD_HUNG when it hung), standard
// output and standard error.
struct tool_result {
    int status;
    std::string out;
    std::string err;
};
tool_result nvram(const std::vector<std::string> &args);

// Runs fn in a forked child and returns its exit status (fn's result),
// 128 + signal, or CHILD_HUNG.
int in_child(const std::function<int()> &fn);

// The variables of a store image, decoded independently of the library's
// cache; false when the image is damaged.
bool decode_image(const std::string &bytes, std::vector<std::pair<std::string, std::string>> *vars);

// Octal permission bits of path, -1 when missing.
int mode_of(const std::string &path);

} // namespace cstest
