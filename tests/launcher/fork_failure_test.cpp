// SPDX-License-Identifier: ISC
// What a caller sees when no child can be made: every function reports
// "fork failed: <reason>"; the fork functions then end the caller with 1,
// start_advservice with 255, and stop_advservice returns -1. The probe runs
// under deny_fork_exec, where fork and vfork fail with EAGAIN.
#include "fw_test.h"
#include "launcher_fixture.h"

#include <errno.h>
#include <string.h>

namespace {

struct failure_case {
    const char *function;
    const char *mode;
    int exit_status;
    std::string out;
};

TEST(fork_failure_test, report_then_end_the_caller_or_return)
{
    const std::string message = std::string("fork failed: ") + strerror(EAGAIN) + "\n";
    const failure_case cases[] = {
        {"start_service_fork", "0", 1, ""},
        {"stop_service_fork", "0", 1, ""},
        {"restart_service_fork", "0", 1, ""},
        {"start_advservice", "1", 255, ""},
        {"start_advservice", "2", 255, ""},
        {"stop_advservice", "1", 100, "returned -1\n"},
        {"stop_advservice", "2", 100, "returned -1\n"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " mode " + c.mode);
        clear_call_log();
        std::string out, err;
        int status = fwtest::run({DENY_FORK_EXEC, FORK_FAILURE_PROBE, c.function, c.mode}, &out, &err);
        EXPECT_EQ(status, c.exit_status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, message);
        EXPECT_TRUE(entries_called().empty()) << "an entry ran without a child";
    }
}

// The same probe with fork allowed, so the failures above are the denied
// fork's and not the probe's.
TEST(fork_failure_test, the_probe_calls_succeed_when_fork_works)
{
    const failure_case cases[] = {
        {"start_service_fork", "0", 100, "returned 0\n"},
        {"start_advservice", "1", 100, "returned 768\n"},
        {"stop_advservice", "2", 100, "returned 768\n"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " mode " + c.mode);
        std::string out, err;
        EXPECT_EQ(fwtest::run({FORK_FAILURE_PROBE, c.function, c.mode}, &out, &err), c.exit_status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, "");
    }
}

} // namespace
