// SPDX-License-Identifier: ISC
// The re-dial child's steps for each WAN protocol, against the fake platform.
#include "redial.h"

#include "fake_wanwatch_os.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using calls = std::vector<std::string>;

// One configuration and the full list of calls it must produce, in order. running holds the
// process names that the fake pidof finds.
struct child_case {
    const char *what;
    const char *proto; // null: unset
    bool route;
    std::set<std::string> running;
    calls expected;
};

TEST(RedialChild, PreparesTheConfiguredProtocolThenStartsTheService)
{
    // What both pptp cases share: the protocol checks, then the settings needed to ask for a route
    // to the server. The cases differ from the answer onwards.
    const calls pptp_head = {"nvram_match wan_proto pppoe", "nvram_match wan_proto pptp", "nvram_get wan_hwname",
                             "nvram_get pptp_server_ipaddr", "is_route_exist wan0 192.0.2.9 (null) (null) 0"};
    // Joins a case's own calls to a copy of the shared start, which stays unchanged for the next
    // case.
    auto pptp = [&](calls tail) {
        calls all = pptp_head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const child_case cases[] = {
        {"pppoe kills nothing and keeps the route", "pppoe", true, {"pppd", "pptp", "listen"},
         {"nvram_match wan_proto pppoe", "unlink /tmp/ppp/link", "start_service wan_redial"}},
        {"pptp with a route to the server", "pptp", true, {"pppd", "pptp", "listen"},
         pptp({"nvram_get wan_hwname", "nvram_get pptp_server_ipaddr", "route_del wan0 0 192.0.2.9 (null) (null)",
               "unlink /tmp/ppp/link", "pidof pppd", "killall pppd KILL", "pidof pptp",
               "killall pptp KILL", "pidof listen", "killall listen KILL",
               "start_service wan_redial"})},
        {"pptp without a route, only the listener running", "pptp", false, {"listen"},
         pptp({"unlink /tmp/ppp/link", "pidof pppd", "pidof pptp", "pidof listen",
               "killall listen KILL", "start_service wan_redial"})},
        {"another protocol", "dhcp", true, {"pppd", "pptp", "listen"},
         {"nvram_match wan_proto pppoe", "nvram_match wan_proto pptp"}},
        {"no protocol set", nullptr, true, {"pppd"}, {"nvram_match wan_proto pppoe", "nvram_match wan_proto pptp"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs empty settings and an empty call log: "no protocol set" comes after
        // "dhcp" and counts on wan_proto being gone.
        fake::reset();
        auto &nv = fake::state().nvram;
        if (c.proto)
            nv["wan_proto"] = c.proto;
        nv["wan_hwname"] = "wan0";
        nv["pptp_server_ipaddr"] = "192.0.2.9";
        fake::state().route_exists = [&c](const char *, const char *) { return c.route ? 1 : 0; };
        // 0 means not running, and 300 is just a nonzero answer. The expected killall follows a
        // pidof only for names in running.
        fake::state().pid_of = [&c](const char *name) { return c.running.count(name) ? 300 : 0; };

        redial_child();
        // The whole list is compared, so a missing, extra or reordered call fails. For "dhcp" this
        // also shows that the link file stays and no service starts.
        EXPECT_EQ(fake::calls(), c.expected);
    }
}

} // namespace
