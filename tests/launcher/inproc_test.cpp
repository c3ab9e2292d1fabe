// SPDX-License-Identifier: ISC
// The plug-in handle and the entry calls made in the caller's own process.
#include <fwsys/launcher.h>
#include "launcher_fixture.h"

#include <dlfcn.h>
#include <stdint.h>
#include <unistd.h>

#include <functional>

namespace {

using strings = std::vector<std::string>;

// Loads and mappings are checked apart: the load list tells how often the plug-in was brought in,
// plugin_mapped whether it is in the process now.
class handle_test : public launcher_test {};

TEST_F(handle_test, init_twice_opens_once_and_one_release_closes)
{
    EXPECT_EQ(init_service(), 0);
    void *handle = load_service();
    EXPECT_EQ(init_service(), 0);
    EXPECT_EQ(load_service(), handle);
    // A second dlopen of a loaded library returns the same handle and loads nothing anew, so
    // neither the equal handles nor the single load would reveal an extra reference. Only the
    // release below does.
    EXPECT_EQ(plugin_loads(), std::vector<pid_t>{getpid()});

    // Opened once, so one release must take the plug-in out of the process.
    release_service();
    EXPECT_FALSE(plugin_mapped());

    // No init_service comes first: the call itself has to open the plug-in again. The log has not
    // been cleared since the first load, so this process's pid is listed twice.
    EXPECT_EQ(start_service("full"), 0);
    EXPECT_EQ(plugin_loads(), (std::vector<pid_t>{getpid(), getpid()}));
    EXPECT_EQ(entries_called(), strings{"start_full"});
}

TEST_F(handle_test, release_without_open_does_nothing)
{
    release_service();
    release_service();
    EXPECT_FALSE(plugin_mapped());
    EXPECT_TRUE(plugin_loads().empty());

    // A release after a release must not close the stale handle again: that
    // would drop a reference someone else holds on the same plug-in.
    ASSERT_EQ(init_service(), 0);
    release_service();
    // The launcher's reference is gone by now, so this one alone keeps the plug-in mapped. If the
    // next release closed the old handle again, the count would fall to zero and the mapping would
    // vanish.
    void *own = dlopen("/lib/services.so", RTLD_LAZY);
    ASSERT_NE(own, nullptr);
    release_service();
    EXPECT_TRUE(plugin_mapped());
    dlclose(own);
    EXPECT_FALSE(plugin_mapped());
}

TEST_F(handle_test, first_call_opens_the_plugin_and_it_stays_open)
{
    EXPECT_FALSE(plugin_mapped());
    EXPECT_EQ(stop_service("full"), 0);
    EXPECT_EQ(start_service("full"), 0);
    EXPECT_EQ(restart_service("full"), 0);
    // Three calls but one load: the handle opened by stop_service serves the two calls after it.
    EXPECT_EQ(plugin_loads(), std::vector<pid_t>{getpid()});
    EXPECT_TRUE(plugin_mapped());
    EXPECT_NE(load_service(), nullptr);
}

char main_arg0[] = "full";
char main_arg1[] = "-x";
char main_arg2[] = "two words";
// Laid out like the vector of a real main: the null pointer ends it and is not part of the count
// of 3.
char *main_argv[] = {main_arg0, main_arg1, main_arg2, nullptr};

// The entries are listed in the order they must run, and the load of the plug-in is not among
// them. An empty list means that no entry may run.
struct inproc_case {
    const char *what;
    std::function<int()> call;
    int result;
    strings entries;
};

class inproc_test : public launcher_test {};

TEST_F(inproc_test, each_function_calls_its_entry_or_fails_when_missing)
{
    const inproc_case cases[] = {
        {"start present", [] { return start_service("full"); }, 0, {"start_full"}},
        {"start missing", [] { return start_service("stoponly"); }, -1, {}},
        {"paramstr present", [] { return start_service_paramstr("full", "x"); }, 0, {"start_full"}},
        {"paramstr missing", [] { return start_service_paramstr("stoponly", "x"); }, -1, {}},
        {"paramint present", [] { return start_service_paramint("full", 1); }, 0, {"start_full"}},
        {"paramint missing", [] { return start_service_paramint("stoponly", 1); }, -1, {}},
        {"main present", [] { return start_main("full", 3, main_argv); }, 0, {"full_main"}},
        {"main missing", [] { return start_main("stoponly", 3, main_argv); }, -1, {}},
        {"stop present", [] { return stop_service("stoponly"); }, 0, {"stop_stoponly"}},
        {"stop missing", [] { return stop_service("startonly"); }, -1, {}},
        {"no entry at all", [] { return start_service("nosuch"); }, -1, {}},
        // The restart table: own restart, else stop then start.
        {"restart present", [] { return restart_service("full"); }, 0, {"restart_full"}},
        {"restart, stop missing", [] { return restart_service("startonly"); }, -1, {}},
        {"restart, start missing", [] { return restart_service("stoponly"); }, -1, {"stop_stoponly"}},
        {"restart by stop and start", [] { return restart_service("stopstart"); }, 0,
         {"stop_stopstart", "start_stopstart"}},
    };
    for (const inproc_case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_call_log();
        EXPECT_EQ(c.call(), c.result);
        // The result alone can't tell the failed restarts apart: "startonly" and "stoponly" both
        // give -1, but the second has already run stop_stoponly when its start entry is found
        // missing.
        EXPECT_EQ(entries_called(), c.entries);
        expect_caller_records(read_call_log());
    }
}

TEST_F(inproc_test, the_start_functions_reach_one_symbol_with_their_argument)
{
    static const char text[] = "passed through";
    EXPECT_EQ(start_service_paramint("wan_redial", 42), 0);
    EXPECT_EQ(start_service_paramint("wan_redial", -7), 0);
    EXPECT_EQ(start_service_paramstr("wan_redial", text), 0);
    EXPECT_EQ(start_service("wan_redial"), 0);
    std::vector<call_record> calls = read_call_log();
    ASSERT_EQ(calls.size(), 5u); // the load and four calls
    // Record 0 is the load, so the calls begin at 1.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].entry, "start_wan_redial");
    // An int travels in the low 32 bits of the argument register.
    EXPECT_EQ(static_cast<int>(calls[1].arg), 42);
    EXPECT_EQ(static_cast<int>(calls[2].arg), -7);
    // Compares addresses, not characters: the entry must receive the caller's own pointer, and a
    // copy of the text would fail.
    EXPECT_EQ(static_cast<intptr_t>(calls[3].arg), reinterpret_cast<intptr_t>(text));
}

TEST_F(inproc_test, main_entry_gets_count_and_vector_and_its_result_is_dropped)
{
    EXPECT_EQ(start_main("full", 3, main_argv), 0); // the entry returns 7
    EXPECT_EQ(start_main("full", 1, main_argv), 0);
    std::vector<call_record> calls = read_call_log();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].arg, 3);
    EXPECT_EQ(calls[1].text, "full,-x,two words");
    EXPECT_EQ(calls[2].arg, 1);
    // The vector still holds three strings, but with a count of 1 the entry records just the
    // first.
    EXPECT_EQ(calls[2].text, "full");
}

} // namespace
