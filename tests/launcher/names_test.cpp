// SPDX-License-Identifier: ISC
// Entry-point names at and beyond 63 characters, seen through the calls. The
// plug-in's long entries are exactly 63 characters; a longer name must be
// looked up cut to 63, and must reach that entry.
#include <fwsys/launcher.h>
#include "launcher_fixture.h"

namespace {

using strings = std::vector<std::string>;
using name_call = int (*)(const char *service);

// Runs launcher calls with service names around the 63-character limit and checks which plug-in
// entry was reached. Each table row pairs a call, wrapped to take just the name, with a length, a
// result and an entry; the loop clears the call log, makes the call and compares both. The log is
// what shows that the cut name found the right entry. A fork call that finds no entry returns a
// wait status with the exit code in its second byte: 255 << 8 is 0xFF00.
constexpr int EXIT_255 = 0xFF00;

char *no_args[] = {nullptr};

struct name_case {
    const char *function;
    name_call call;
    size_t length; // of the service name "abcd..."
    int result;
    std::string entry; // "" when nothing may run
};

// Builds the full name and cuts it as the lookup must: "start_" + 58 letters is 64 characters and
// loses the last letter, leaving the same name as 57 letters do. With a suffix, 59 letters +
// "_main" is also 64 and ends in "_mai".
std::string pattern_entry(const char *prefix, size_t length, const char *suffix = "")
{
    return (prefix + long_service_name(length) + suffix).substr(0, 63);
}

class names_test : public launcher_test {};

TEST_F(names_test, long_names_are_cut_at_63_characters)
{
    // Lambdas without captures convert to plain function pointers, so calls with different
    // parameters can share one column of the table.
    name_call start = [](const char *s) { return start_service(s); };
    name_call stop = [](const char *s) { return stop_service(s); };
    name_call restart = [](const char *s) { return restart_service(s); };
    name_call main_entry = [](const char *s) { return start_main(s, 0, no_args); };
    name_call start_fork = [](const char *s) { return start_service_fork(s, 1); };
    name_call startadv = [](const char *s) { return start_advservice(s, 0, 0, 0); };
    name_call stopadv = [](const char *s) { return stop_advservice(s, 0, 0, 0); };
    name_call startadv_fork = [](const char *s) { return start_advservice(s, 0, 1, 1); };
    name_call stopadv_vfork = [](const char *s) { return stop_advservice(s, 0, 2, 1); };

    const std::string start57 = pattern_entry("start_", 57);
    const std::string stop58 = pattern_entry("stop_", 58);
    const std::string restart55 = pattern_entry("restart_", 55);
    const std::string startadv54 = pattern_entry("startadv_", 54);
    const std::string stopadv55 = pattern_entry("stopadv_", 55);
    // Outside start_main, lengths that fit exactly or overflow reach the same entry, while one
    // letter fewer gives a 62-character name the plug-in lacks. For start_main, 60 letters leave
    // room for "_ma" only, which matches no entry either.
    const name_case cases[] = {
        {"start_service", start, 57, 0, start57},
        {"start_service", start, 58, 0, start57},
        {"start_service", start, 200, 0, start57},
        {"start_service", start, 56, -1, ""}, // start_ + 56: no such entry
        {"stop_service", stop, 58, 0, stop58},
        {"stop_service", stop, 59, 0, stop58},
        {"restart_service", restart, 55, 0, restart55},
        {"restart_service", restart, 56, 0, restart55},
        // "%s_main" loses the end of "_main" first.
        {"start_main", main_entry, 58, 0, pattern_entry("", 58, "_main")},
        {"start_main", main_entry, 59, 0, pattern_entry("", 59, "_main")},
        {"start_main", main_entry, 60, -1, ""},
        {"start_service_fork", start_fork, 57, 0, start57},
        {"start_service_fork", start_fork, 58, 0, start57},
        {"start_service_fork", start_fork, 56, EXIT_255, ""},
        {"start_advservice", startadv, 54, 0, startadv54},
        {"start_advservice", startadv, 55, 0, startadv54},
        {"start_advservice", startadv, 200, 0, startadv54},
        {"start_advservice", startadv, 53, -1, ""},
        {"start_advservice fork", startadv_fork, 55, 0, startadv54},
        {"stop_advservice", stopadv, 55, 0, stopadv55},
        {"stop_advservice", stopadv, 56, 0, stopadv55},
        {"stop_advservice", stopadv, 200, 0, stopadv55},
        {"stop_advservice", stopadv, 54, -1, ""},
        {"stop_advservice vfork", stopadv_vfork, 56, 0, stopadv55},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(std::string(c.function) + " with a name of " + std::to_string(c.length));
        // Entries of earlier rows would otherwise stay in the log and break the exact comparison
        // below.
        clear_call_log();
        const std::string service = long_service_name(c.length);
        EXPECT_EQ(c.call(service.c_str()), c.result);
        EXPECT_EQ(entries_called(), c.entry.empty() ? strings{} : strings{c.entry});
    }
    // The 63-character entries are what the plug-in really exports.
    EXPECT_EQ(start57.size(), 63u);
    EXPECT_EQ(startadv54.size(), 63u);
}

} // namespace
