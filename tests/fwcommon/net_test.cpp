// SPDX-License-Identifier: ISC
// Routes, WAN port carrier and WAN connection on real links: veth pairs in
// the sandbox's own network namespace, documentation addresses only.
#include <fwsys/confstore.h>
#include "fw_test.h"
#include <fwsys/fwcommon.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds virtual links with the ip command and checks the library's route and WAN functions
// against the kernel's real state. Both fixtures create the veth pair fwa0 and fwa1 and delete it
// afterwards, so their tests cannot run side by side in one network namespace. The Routes tests
// compare is_route_exist and route_del with what ip lists. The WanLink tests name the port to the
// library through the wan_hwname setting, then change links and addresses and ask again.
int ip(const std::vector<std::string> &args, std::string *out = nullptr)
{
    std::vector<std::string> argv = {IP_COMMAND};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    int rc = fwtest::run(argv, out, &err);
    // Records a failure without stopping the test, so a failed setup step still lets the remaining
    // steps and TearDown run.
    if (rc != 0)
        ADD_FAILURE() << "ip exited with " << rc << ": " << err;
    return rc;
}

// Routes of the main table on dev, as ip shows them: "192.0.2.9 scope
// link" and so on, one per line.
std::string routes_on(const std::string &dev)
{
    std::string out;
    ip({"-4", "route", "show", "dev", dev}, &out);
    return out;
}

bool listed(const std::string &routes, const std::string &prefix)
{
    return routes.find("\n" + prefix + " ") != std::string::npos || routes.rfind(prefix + " ", 0) == 0;
}

class Routes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ip({"link", "add", "fwa0", "type", "veth", "peer", "name", "fwa1"});
        ip({"addr", "add", "192.0.2.1/24", "dev", "fwa0"});
        ip({"link", "set", "fwa0", "up"});
        ip({"link", "set", "fwa1", "up"});
        ip({"route", "add", "192.0.2.9/32", "dev", "fwa0"});
        ip({"route", "add", "192.0.2.10/32", "via", "192.0.2.2", "dev", "fwa0", "metric", "5"});
        ip({"route", "add", "192.0.2.20/32", "dev", "fwa0"});
        // The metric makes this a separate route; with the same destination and the same metric
        // the kernel would refuse it as already existing.
        ip({"route", "add", "192.0.2.20/32", "dev", "fwa1", "metric", "1"});
        ip({"route", "add", "192.0.2.64/26", "dev", "fwa0"});
        // The same network address with a second mask, so that destination alone does not single
        // out a route.
        ip({"route", "add", "192.0.2.64/27", "dev", "fwa0"});
    }
    // Deleting one end of a veth pair removes the other end too, and the routes on both.
    void TearDown() override { ip({"link", "del", "fwa0"}); }
};

TEST_F(Routes, ExistsByInterfaceAndDestination)
{
    struct route_case {
        const char *ifname, *dest, *gateway, *netmask;
        int metric;
        int expected;
    };
    const std::vector<route_case> cases = {
        {"fwa0", "192.0.2.9", nullptr, nullptr, 0, 1},
        {"fwa1", "192.0.2.9", nullptr, nullptr, 0, 0},
        {"fwa0", "192.0.2.8", nullptr, nullptr, 0, 0},
        {"fwa0", "192.0.2.0", nullptr, nullptr, 0, 1}, // the link's own network
        {"fwa0", "192.0.2.1", nullptr, nullptr, 0, 0}, // local, not in the main table
        {"fwa0", "192.0.2.20", nullptr, nullptr, 0, 1},
        {"fwa1", "192.0.2.20", nullptr, nullptr, 0, 1},
        {"fwa", "192.0.2.9", nullptr, nullptr, 0, 0},
        {"fwa00", "192.0.2.9", nullptr, nullptr, 0, 0},
        {nullptr, "192.0.2.9", nullptr, nullptr, 0, 0},
        {"fwa0", nullptr, nullptr, nullptr, 0, 0},
        {"", "192.0.2.9", nullptr, nullptr, 0, 0},
        {"fwa0", "", nullptr, nullptr, 0, 0},
        {"fwa0", "192.0.2.9/32", nullptr, nullptr, 0, 0},
        {"fwa0", "server.example", nullptr, nullptr, 0, 0},
        {"fwa0", "192.0.2.10", "192.0.2.2", nullptr, 0, 1},
        {"fwa0", "192.0.2.10", "192.0.2.3", nullptr, 0, 0},
        {"fwa0", "192.0.2.10", "", "", 0, 1},
        {"fwa0", "192.0.2.10", nullptr, "255.255.255.255", 0, 1},
        {"fwa0", "192.0.2.10", nullptr, "255.255.255.0", 0, 0},
        {"fwa0", "192.0.2.10", nullptr, nullptr, 5, 1},
        {"fwa0", "192.0.2.10", nullptr, nullptr, 6, 0},
        {"fwa0", "192.0.2.10", "bad", nullptr, 0, 0},
        {"fwa0", "192.0.2.64", nullptr, "255.255.255.224", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.ifname ? c.ifname : "(null)") + " " + (c.dest ? c.dest : "(null)") + " " +
                     (c.gateway ? c.gateway : "-") + " " + (c.netmask ? c.netmask : "-") + " " +
                     std::to_string(c.metric));
        // Any value other than 0 means that the route exists, so only the truth of the answer is
        // compared.
        EXPECT_EQ(is_route_exist(c.ifname, c.dest, c.gateway, c.netmask, c.metric) != 0, c.expected != 0);
    }
}

TEST_F(Routes, DeleteRemovesOnlyThatRoute)
{
    EXPECT_EQ(route_del("fwa0", 0, "192.0.2.9", 0, 0), 0);
    EXPECT_EQ(is_route_exist("fwa0", "192.0.2.9", 0, 0, 0), 0);
    // Asks ip as well, because a wrong answer from the library's own lookup could hide a route
    // that is still there.
    std::string left = routes_on("fwa0");
    EXPECT_FALSE(listed(left, "192.0.2.9")) << left;
    EXPECT_TRUE(listed(left, "192.0.2.10")) << left;
    EXPECT_TRUE(listed(left, "192.0.2.20")) << left;
    // Gone: a second delete finds nothing.
    EXPECT_EQ(route_del("fwa0", 0, "192.0.2.9", 0, 0), -1);

    // A route through a gateway, with a metric, as the caller names it.
    EXPECT_EQ(route_del("fwa0", 0, "192.0.2.10", 0, 0), 0);
    EXPECT_FALSE(listed(routes_on("fwa0"), "192.0.2.10"));

    // The same destination on the other interface stays.
    EXPECT_EQ(route_del("fwa0", 0, "192.0.2.20", 0, 0), 0);
    EXPECT_FALSE(listed(routes_on("fwa0"), "192.0.2.20"));
    // The route over fwa1 differs only in interface and metric, and must survive.
    EXPECT_TRUE(listed(routes_on("fwa1"), "192.0.2.20"));
    EXPECT_NE(is_route_exist("fwa1", "192.0.2.20", 0, 0, 0), 0);

    // Every route to the destination on the interface goes, whatever its
    // netmask, so that is_route_exist agrees afterwards.
    EXPECT_EQ(route_del("fwa0", 0, "192.0.2.64", 0, 0), 0);
    left = routes_on("fwa0");
    EXPECT_FALSE(listed(left, "192.0.2.64/26")) << left;
    EXPECT_FALSE(listed(left, "192.0.2.64/27")) << left;
}

TEST_F(Routes, NullOrWrongTextsDeleteNothing)
{
    // Both interfaces are recorded, so removing a route from the wrong one would show too.
    const std::string before = routes_on("fwa0") + routes_on("fwa1");
    EXPECT_EQ(route_del(nullptr, 0, "192.0.2.9", 0, 0), -1);
    EXPECT_EQ(route_del("fwa0", 0, nullptr, 0, 0), -1);
    EXPECT_EQ(route_del(nullptr, 0, nullptr, 0, 0), -1);
    // The destination exists, but only on fwa0; the next call has the right interface and
    // destination but the wrong gateway.
    EXPECT_EQ(route_del("fwa1", 0, "192.0.2.9", 0, 0), -1);
    EXPECT_EQ(route_del("fwa0", 0, "192.0.2.10", "192.0.2.3", 0), -1);
    EXPECT_EQ(route_del("fwa0", 0, "not an address", 0, 0), -1);
    EXPECT_EQ(routes_on("fwa0") + routes_on("fwa1"), before);
}

class WanLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ip({"link", "add", "fwa0", "type", "veth", "peer", "name", "fwa1"});
        nvram_set("wan_hwname", "fwa0");
    }
    void TearDown() override
    {
        // Either may be gone already.
        std::string out, err;
        // Uses fwtest::run and not the ip helper, which would count a missing link as a test
        // failure. ppp0 exists in only one of the tests.
        fwtest::run({IP_COMMAND, "link", "del", "fwa0"}, &out, &err);
        fwtest::run({IP_COMMAND, "link", "del", "ppp0"}, &out, &err);
        nvram_unset("wan_hwname");
    }
};

TEST_F(WanLink, PortCarrierFollowsThePeer)
{
    // Administratively down: the kernel tells no carrier, so no link.
    EXPECT_EQ(get_wan_link_state(), 0);
    ip({"link", "set", "fwa0", "up"});
    EXPECT_EQ(get_wan_link_state(), 0); // peer still down
    ip({"link", "set", "fwa1", "up"});
    // The kernel may report a change of carrier a little later, so the state is polled until it
    // settles.
    EXPECT_TRUE(fwtest::wait_until([] { return get_wan_link_state() == 1; }));
    ip({"link", "set", "fwa1", "down"});
    EXPECT_TRUE(fwtest::wait_until([] { return get_wan_link_state() == 0; }));
    ip({"link", "set", "fwa1", "up"});
    EXPECT_TRUE(fwtest::wait_until([] { return get_wan_link_state() == 1; }));
    ip({"link", "set", "fwa0", "down"});
    EXPECT_TRUE(fwtest::wait_until([] { return get_wan_link_state() == 0; }));
}

TEST_F(WanLink, PortNameFromTheStore)
{
    ip({"link", "set", "fwa0", "up"});
    ip({"link", "set", "fwa1", "up"});
    EXPECT_TRUE(fwtest::wait_until([] { return get_wan_link_state() == 1; }));
    nvram_set("wan_hwname", "fwgone");
    // A well-formed name without a device gives 0, whereas a missing or impossible name gives -1.
    EXPECT_EQ(get_wan_link_state(), 0); // no such port: no link
    nvram_unset("wan_hwname");
    EXPECT_EQ(get_wan_link_state(), -1);
    // None of these can be an interface name: Linux allows at most 15 characters, no slash, and
    // not the name "..".
    for (const char *bad : {"", "..", "fwa0/../fwa0", "averyveryverylongname"}) {
        nvram_set("wan_hwname", bad);
        EXPECT_EQ(get_wan_link_state(), -1) << bad;
    }
    nvram_set("wan_hwname", "fwa1");
    // The setting is read on each call, so the other end of the pair is reported without any
    // restart.
    EXPECT_EQ(get_wan_link_state(), 1);
}

TEST_F(WanLink, ConnectionIsPppUpWithAddress)
{
    EXPECT_EQ(check_wan_link(0), 0); // no ppp0
    // A veth end named ppp0 is enough, as the check goes by name, state and address.
    ip({"link", "add", "ppp0", "type", "veth", "peer", "name", "ppp0peer"});
    EXPECT_EQ(check_wan_link(0), 0); // down, no address
    ip({"addr", "add", "192.0.2.5", "peer", "192.0.2.6", "dev", "ppp0"});
    EXPECT_EQ(check_wan_link(0), 0); // address, but down
    ip({"link", "set", "ppp0", "up"});
    // The other end, ppp0peer, is never brought up, so the answer does not depend on carrier.
    EXPECT_NE(check_wan_link(0), 0);
    EXPECT_EQ(check_wan_link(1), 0); // ppp1 does not exist
    EXPECT_EQ(check_wan_link(-1), 0);
    ip({"addr", "flush", "dev", "ppp0"});
    EXPECT_EQ(check_wan_link(0), 0); // up without address
    // An address without a peer address counts just as well.
    ip({"addr", "add", "192.0.2.5/32", "dev", "ppp0"});
    EXPECT_NE(check_wan_link(0), 0);
    ip({"link", "set", "ppp0", "down"});
    // Taking the link down leaves its IPv4 address in place, so the state alone changes the answer
    // here.
    EXPECT_EQ(check_wan_link(0), 0);
}

} // namespace
