/* SPDX-License-Identifier: ISC */
// What the launcher's tests share: the calls the test plug-in recorded, and a
// fixture that starts every test with the plug-in closed and the caller's own
// signal handlers installed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/types.h>

struct call_record {
    std::string entry; // entry-point name, or "<load>"
    long long arg;     // the argument register as the entry saw it
    pid_t pid;
    std::string sigchld; // disposition inside the entry: dfl, ign or fn
    std::string sigusr1;
    std::string text;
};

std::vector<call_record> read_call_log();
// The entries called, in order, without the loads of the plug-in.
std::vector<std::string> entries_called();
// The pids that loaded the plug-in, in order.
std::vector<pid_t> plugin_loads();
void clear_call_log();

// Whether the plug-in is mapped in this process.
bool plugin_mapped();

// "abcd...": the alphabet repeated to length n, the service names behind the
// plug-in's 63-character entries.
std::string long_service_name(size_t n);

// Exit statuses of every child of this process, waiting for all of them.
std::vector<int> reap_children();

// Every test starts with the plug-in closed, an empty call log, a handler for
// SIGCHLD and SIGUSR1 ignored (so that a child's reset shows), and ends with
// every child reaped and the dispositions back at their defaults.
class launcher_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The loads of the plug-in among the records are not checked here.
    // Records of entries that ran in a child: each must come from another
    // process with both dispositions back at the default.
    static void expect_child_records(const std::vector<call_record> &records);
    // Records of entries that ran in this process: the library must have
    // left the caller's dispositions alone.
    static void expect_caller_records(const std::vector<call_record> &records);
};
