// SPDX-License-Identifier: ISC
// The plug-in absent: /lib/services.so does not exist (the sandbox gives a
// private, writable /lib). Every call fails its own way and every call tries
// to open the plug-in again, so one that appears later is found.
#include "fw_test.h"
#include <fwsys/launcher.h>
#include "launcher_fixture.h"

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

constexpr char PLUGIN_PATH[] = "/lib/services.so";
constexpr int EXIT_255 = 0xFF00;

char *no_args[] = {nullptr};

struct absent_case {
    const char *what;
    std::function<int()> call;
    int result;
    bool leaves_child; // an unwaited child, still to be reaped
};

// Whether this process has a child, ended or not, without reaping it.
bool has_children()
{
    siginfo_t info;
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

class absent_test : public launcher_test {
protected:
    void SetUp() override
    {
        launcher_test::SetUp();
        unlink(PLUGIN_PATH);
    }
    void TearDown() override
    {
        launcher_test::TearDown();
        unlink(PLUGIN_PATH);
    }
};

TEST_F(absent_test, every_function_fails_without_the_plugin)
{
    std::vector<absent_case> cases = {
        {"init_service", [] { return init_service(); }, -1, false},
        {"load_service", [] { return load_service() == nullptr ? -1 : 0; }, -1, false},
        {"start_service", [] { return start_service("full"); }, -1, false},
        {"start_service_paramstr", [] { return start_service_paramstr("full", "x"); }, -1, false},
        {"start_service_paramint", [] { return start_service_paramint("full", 1); }, -1, false},
        {"start_main", [] { return start_main("full", 0, no_args); }, -1, false},
        {"stop_service", [] { return stop_service("full"); }, -1, false},
        {"restart_service", [] { return restart_service("full"); }, -1, false},
        // The forked child tries to open the plug-in itself and ends with 255.
        {"start_service_fork", [] { return start_service_fork("full", 1); }, EXIT_255, false},
        {"stop_service_fork", [] { return stop_service_fork("full", 1); }, EXIT_255, false},
        {"restart_service_fork", [] { return restart_service_fork("full", 1); }, EXIT_255, false},
        {"start_service_fork unwaited", [] { return start_service_fork("full", 0); }, 0, true},
    };
    // The adv functions give up in the caller, whatever the mode.
    for (int mode : {0, 1, 2, 3}) {
        cases.push_back({"start_advservice", [=] { return start_advservice("full", 3, mode, 1); }, -1, false});
        cases.push_back({"stop_advservice", [=] { return stop_advservice("full", 3, mode, 0); }, -1, false});
    }
    // Twice over: a failed open is not remembered.
    for (int round = 0; round < 2; ++round) {
        for (const absent_case &c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.call(), c.result);
            EXPECT_EQ(has_children(), c.leaves_child);
            std::vector<int> statuses = reap_children();
            if (c.leaves_child) {
                EXPECT_EQ(statuses, std::vector<int>{255});
            }
        }
    }
    EXPECT_FALSE(plugin_mapped());
    EXPECT_TRUE(read_call_log().empty());
}

TEST_F(absent_test, a_plugin_that_appears_later_is_opened)
{
    EXPECT_EQ(init_service(), -1);
    EXPECT_EQ(start_service("full"), -1);
    EXPECT_EQ(start_advservice("full", 3, 1, 1), -1);

    fwtest::write_file(PLUGIN_PATH, fwtest::read_file(TEST_PLUGIN));
    ASSERT_TRUE(fwtest::file_exists(PLUGIN_PATH));
    // A forked child opens it for itself; the caller still has none.
    EXPECT_EQ(start_service_fork("full", 1), 0);
    EXPECT_FALSE(plugin_mapped());
    EXPECT_EQ(start_service("full"), 0);
    EXPECT_TRUE(plugin_mapped());
    EXPECT_EQ(start_advservice("full", 3, 1, 1), 0x300);
    EXPECT_EQ(entries_called(), (std::vector<std::string>{"start_full", "start_full", "startadv_full"}));
}

} // namespace
