// SPDX-License-Identifier: ISC
// The contract of the board calls (get_wlan_sta_connstate,
// get_wlan_cell_info, get_reset_button_state) as their callers rely on it.
// A live board takes its time (an access point starts, a client associates,
// a scan runs), so every state is awaited with a generous deadline.
#include "board_contract.h"

#include "cell_table.h"
#include "fw_test.h"
#include <fwsys/fwcommon.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using fwcontract::access_point;
using fwcontract::the_world;

using fwcells::bssid_text;
using fwcells::prepared_table;
using fwcells::table_size;
using fwcells::untouched;

constexpr auto state_deadline = std::chrono::seconds(60);

const access_point home = {"02:1A:2B:3C:4D:5E", 6, "Caf\xC3\xA9 Net 2.4"};

// One scan as WlanTrack makes it: calls again while results are not ready.
// The result, with the table it filled.
int scan(std::vector<wlan_cell_info> &table, int count)
{
    int result = WLAN_SCAN_NOT_READY;
    fwtest::wait_until([&] {
        result = get_wlan_cell_info(table.data(), count);
        return result != WLAN_SCAN_NOT_READY;
    }, state_deadline);
    return result;
}

// Scans until one reports an entry for bssid that satisfies want, or
// until the deadline; the entry of the last scan, if any.
template <typename Want>
std::optional<wlan_cell_info> scan_until(const std::string &bssid, Want want)
{
    std::optional<wlan_cell_info> seen;
    fwtest::wait_until([&] {
        auto t = prepared_table();
        int n = scan(t, table_size);
        seen.reset();
        for (int i = 0; i < n && i < table_size; ++i) {
            if (bssid_text(t[i]) == bssid)
                seen = t[i];
        }
        return seen && want(*seen);
    }, state_deadline);
    return seen;
}

bool eventually(int (*call)(), int expected)
{
    return fwtest::wait_until([&] { return call() == expected; }, state_deadline);
}

TEST(BoardContract, ScanReportsTheAccessPointWhereItIs)
{
    the_world().put_on_air(home);
    auto cell = scan_until(home.bssid, [](const wlan_cell_info &c) { return c.channel == home.channel; });
    ASSERT_TRUE(cell) << "never seen";
    EXPECT_EQ(cell->channel, home.channel);
    EXPECT_EQ(std::string(cell->ssid), home.ssid);
    EXPECT_EQ(cell->ssid[sizeof cell->ssid - 1], '\0');
    const unsigned char zero[sizeof cell->reserved] = {};
    EXPECT_EQ(memcmp(cell->reserved, zero, sizeof zero), 0);

    // Moved: reported on its new channel only, never still on the old one.
    access_point moved = home;
    moved.channel = 11;
    the_world().put_on_air(moved);
    cell = scan_until(moved.bssid, [&](const wlan_cell_info &c) { return c.channel == moved.channel; });
    ASSERT_TRUE(cell) << "not seen on channel " << moved.channel;
    for (int round = 0; round < 2; ++round) {
        auto t = prepared_table();
        int n = scan(t, table_size);
        ASSERT_GT(n, 0);
        for (int i = 0; i < n; ++i) {
            if (bssid_text(t[i]) == moved.bssid) {
                EXPECT_EQ(t[i].channel, moved.channel) << "a stale entry";
            }
        }
    }
}

TEST(BoardContract, ScanWritesResultsOnlyAndAtMostCount)
{
    the_world().put_on_air(home);
    ASSERT_TRUE(scan_until(home.bssid, [](const wlan_cell_info &) { return true; }));
    auto t = prepared_table(4);
    ASSERT_EQ(scan(t, 1), 1);
    EXPECT_FALSE(untouched(t[0]));
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_TRUE(untouched(t[i])) << i;

    auto whole = prepared_table();
    int n = scan(whole, table_size);
    ASSERT_GT(n, 0);
    ASSERT_LE(n, table_size);
    for (int i = n; i < table_size; ++i)
        EXPECT_TRUE(untouched(whole[i])) << i;

    EXPECT_EQ(get_wlan_cell_info(nullptr, table_size), -1);
    EXPECT_EQ(get_wlan_cell_info(whole.data(), 0), -1);
    EXPECT_EQ(get_wlan_cell_info(whole.data(), -1), -1);
}

TEST(BoardContract, ScanWithNothingOnTheAirFindsNone)
{
    the_world().take_off_air();
    auto t = prepared_table();
    EXPECT_TRUE(fwtest::wait_until([&] { return scan(t, table_size) == 0; }, state_deadline));
    for (const auto &c : t)
        EXPECT_TRUE(untouched(c));
}

TEST(BoardContract, ClientStateFollowsTheLink)
{
    the_world().put_on_air(home);
    the_world().join(home);
    EXPECT_TRUE(eventually(get_wlan_sta_connstate, 1));
    the_world().leave();
    EXPECT_TRUE(eventually(get_wlan_sta_connstate, 0));
    the_world().join(home);
    EXPECT_TRUE(eventually(get_wlan_sta_connstate, 1));
    // The access point goes away under the connected client.
    the_world().take_off_air();
    EXPECT_TRUE(eventually(get_wlan_sta_connstate, 0));
}

TEST(BoardContract, ButtonStateFollowsPresses)
{
    the_world().release_button();
    EXPECT_TRUE(eventually(get_reset_button_state, 0));
    the_world().press_button();
    EXPECT_TRUE(eventually(get_reset_button_state, 1));
    // Read again and again, as buttond polls: a state, not an event.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(get_reset_button_state(), 1);
    the_world().release_button();
    EXPECT_TRUE(eventually(get_reset_button_state, 0));
    EXPECT_EQ(get_reset_button_state(), 0);
}

} // namespace
