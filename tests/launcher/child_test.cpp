// SPDX-License-Identifier: ISC
// The entry calls made in child processes, and the advanced calls' modes.
#include "fw_test.h"
#include <fwsys/launcher.h>
#include "launcher_fixture.h"
#include "plugin_paths.h"

#include <algorithm>
#include <functional>

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using strings = std::vector<std::string>;

constexpr int EXIT_255 = 0xFF00; // raw wait status of exit status 255

struct child_case {
    const char *what;
    std::function<int()> call;
    int result;
    strings entries;
};

class child_test : public launcher_test {
protected:
    void run_cases(const std::vector<child_case> &cases)
    {
        for (const child_case &c : cases) {
            SCOPED_TRACE(c.what);
            clear_call_log();
            EXPECT_EQ(c.call(), c.result);
            EXPECT_EQ(entries_called(), c.entries);
            expect_child_records(read_call_log());
            EXPECT_TRUE(reap_children().empty()) << "a waited child was left behind";
        }
    }
};

TEST_F(child_test, waited_fork_calls_return_the_raw_wait_status)
{
    run_cases({
        {"start present", [] { return start_service_fork("full", 1); }, 0, {"start_full"}},
        {"start missing", [] { return start_service_fork("stoponly", 1); }, EXIT_255, {}},
        {"stop present", [] { return stop_service_fork("stoponly", 1); }, 0, {"stop_stoponly"}},
        {"stop missing", [] { return stop_service_fork("startonly", 1); }, EXIT_255, {}},
        {"restart present", [] { return restart_service_fork("full", 1); }, 0, {"restart_full"}},
        {"restart, stop missing", [] { return restart_service_fork("startonly", 1); }, EXIT_255, {}},
        {"restart, start missing", [] { return restart_service_fork("stoponly", 1); }, EXIT_255,
         {"stop_stoponly"}},
        {"restart by stop and start", [] { return restart_service_fork("stopstart", 1); }, 0,
         {"stop_stopstart", "start_stopstart"}},
    });
}

// The entry returns its argument; the child's exit status is its low 8 bits.
TEST_F(child_test, waited_adv_calls_return_the_entrys_result_as_wait_status)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        run_cases({
            {"start 0", [=] { return start_advservice("full", 0, mode, 1); }, 0, {"startadv_full"}},
            {"start 3", [=] { return start_advservice("full", 3, mode, 1); }, 0x300, {"startadv_full"}},
            {"start 256", [=] { return start_advservice("full", 256, mode, 1); }, 0, {"startadv_full"}},
            {"start -1", [=] { return start_advservice("full", -1, mode, 1); }, EXIT_255, {"startadv_full"}},
            {"start missing", [=] { return start_advservice("stoponly", 3, mode, 1); }, EXIT_255, {}},
            {"stop 3", [=] { return stop_advservice("full", 3, mode, 1); }, 0x300, {"stopadv_full"}},
            {"stop -1", [=] { return stop_advservice("full", -1, mode, 1); }, EXIT_255, {"stopadv_full"}},
            {"stop missing", [=] { return stop_advservice("stoponly", 3, mode, 1); }, EXIT_255, {}},
        });
    }
}

TEST_F(child_test, adv_entry_gets_the_argument)
{
    EXPECT_EQ(start_advservice("full", 1234567, 1, 1), 0x8700);
    EXPECT_EQ(stop_advservice("full", -42, 2, 1), 0xD600);
    std::vector<call_record> calls = read_call_log();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].arg, 1234567);
    EXPECT_EQ(calls[2].arg, -42);
}

// Mode 0 and every value other than 1 and 2 call the entry in the caller.
TEST_F(child_test, other_modes_return_the_entrys_full_result_in_the_caller)
{
    for (int mode : {0, 3, -1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        for (int arg : {0, 3, 256, -1, 70000}) {
            clear_call_log();
            EXPECT_EQ(start_advservice("full", arg, mode, 1), arg);
            EXPECT_EQ(stop_advservice("full", arg, mode, 0), arg);
            EXPECT_EQ(entries_called(), (strings{"startadv_full", "stopadv_full"}));
            expect_caller_records(read_call_log());
        }
        EXPECT_EQ(start_advservice("stoponly", 5, mode, 1), -1);
        EXPECT_EQ(stop_advservice("stoponly", 5, mode, 1), -1);
    }
    EXPECT_TRUE(reap_children().empty());
}

// Without the wait flag the call returns 0 while the child is still inside
// its entry, whether or not that entry exists.
TEST_F(child_test, not_waited_returns_zero_at_once)
{
    const std::function<int()> calls[] = {
        [] { return start_service_fork("gated", 0); },
        [] { return stop_service_fork("gated", 0); },
        [] { return restart_service_fork("gated", 0); },
        [] { return start_advservice("gated", 5, 1, 0); },
        [] { return stop_advservice("gated", 6, 1, 0); },
        [] { return start_service_fork("nosuch", 0); },
        [] { return start_advservice("nosuch", 5, 1, 0); },
    };
    for (const auto &call : calls)
        EXPECT_EQ(call(), 0);
    EXPECT_TRUE(entries_called().empty()) << "the caller waited for a child";

    fwtest::write_file(GATE_PATH, "");
    ASSERT_TRUE(fwtest::wait_until([] { return entries_called().size() == 5; }));
    std::vector<int> statuses = reap_children();
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0, 0, 0, 255, 255}));
    expect_child_records(read_call_log());
}

// Whether this system's vfork is real: the child writes the parent's memory
// (and the parent waits for it). qemu-user makes vfork a fork.
bool vfork_is_real()
{
    static volatile int probe;
    probe = 0;
    pid_t pid = vfork();
    if (pid == 0) {
        probe = 1;
        _exit(0);
    }
    fwtest::wait_status(pid);
    return probe == 1;
}

// In vfork mode the caller is suspended until the child has ended, so even
// unwaited it is over when the call returns.
TEST_F(child_test, vfork_mode_unwaited_child_has_ended_on_return)
{
    const bool real_vfork = vfork_is_real();
    EXPECT_EQ(start_advservice("full", 3, 2, 0), 0);
    const strings seen_on_return = entries_called();
    EXPECT_EQ(reap_children(), std::vector<int>{3});
    if (!real_vfork)
        GTEST_SKIP() << "vfork here does not suspend the parent (emulated as fork)";
    EXPECT_EQ(seen_on_return, strings{"startadv_full"});
}

TEST_F(child_test, vfork_child_changes_the_callers_memory_and_fork_child_does_not)
{
    ASSERT_EQ(init_service(), 0);
    auto *mark = static_cast<int *>(dlsym(load_service(), "launcher_test_mark"));
    ASSERT_NE(mark, nullptr);
    *mark = 0;
    EXPECT_EQ(start_advservice("mark", 11, 1, 1), 0);
    EXPECT_EQ(*mark, 0);
    EXPECT_EQ(start_advservice("mark", 22, 2, 1), 0);
    EXPECT_EQ(entries_called(), (strings{"startadv_mark", "startadv_mark"}));
    expect_child_records(read_call_log());
    if (!vfork_is_real())
        GTEST_SKIP() << "vfork here does not share memory (emulated as fork)";
    EXPECT_EQ(*mark, 22);
}

// The fork functions leave the caller's handle alone: a caller without the
// plug-in open gets a child that opens its own. The adv functions open it in
// the caller first, and the child inherits it.
TEST_F(child_test, where_the_plugin_is_opened)
{
    EXPECT_EQ(start_service_fork("full", 1), 0);
    std::vector<pid_t> loads = plugin_loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_NE(loads[0], getpid());
    EXPECT_FALSE(plugin_mapped());

    clear_call_log();
    EXPECT_EQ(start_advservice("full", 0, 1, 1), 0);
    EXPECT_EQ(plugin_loads(), std::vector<pid_t>{getpid()});
    EXPECT_TRUE(plugin_mapped());

    clear_call_log();
    EXPECT_EQ(stop_service_fork("full", 1), 0);
    EXPECT_TRUE(plugin_loads().empty()) << "the child did not use the inherited plug-in";
    EXPECT_EQ(entries_called(), strings{"stop_full"});
}

// A line the caller has written but not flushed reaches the file once: a
// child that ends through exit must not find it still buffered.
TEST_F(child_test, callers_buffered_output_is_written_once)
{
    constexpr char OUT[] = "/tmp/launcher_caller.out";
    const std::vector<std::pair<const char *, std::function<int()>>> calls = {
        {"start_service_fork", [] { return start_service_fork("full", 1); }},
        {"stop_service_fork", [] { return stop_service_fork("full", 1); }},
        {"restart_service_fork", [] { return restart_service_fork("stopstart", 1); }},
        {"start_service_fork, not waited", [] { return start_service_fork("full", 0); }},
        {"start_advservice, fork", [] { return start_advservice("full", 0, 1, 1); }},
        {"stop_advservice, fork", [] { return stop_advservice("full", 0, 1, 1); }},
        {"start_advservice, vfork", [] { return start_advservice("full", 0, 2, 1); }},
    };
    for (const auto &[what, call] : calls) {
        SCOPED_TRACE(what);
        FILE *out = fopen(OUT, "w");
        ASSERT_NE(out, nullptr);
        fputs("caller line\n", out);
        EXPECT_EQ(call(), 0);
        reap_children();
        fclose(out);
        EXPECT_EQ(fwtest::read_file(OUT), "caller line\n");
    }
}

// With SIGCHLD ignored the kernel reaps the child itself, so the wait fails
// and the status variable keeps its starting value.
TEST_F(child_test, failed_wait_returns_the_starting_value)
{
    signal(SIGCHLD, SIG_IGN);
    EXPECT_EQ(start_service_fork("nosuch", 1), 0);
    EXPECT_EQ(restart_service_fork("nosuch", 1), 0);
    EXPECT_EQ(start_advservice("full", 3, 1, 1), -1);
    EXPECT_EQ(stop_advservice("full", 3, 2, 1), -1);
    EXPECT_EQ(entries_called(), (strings{"startadv_full", "stopadv_full"}));
}

} // namespace
