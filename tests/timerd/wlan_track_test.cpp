// SPDX-License-Identifier: ISC
// WlanTrack against the fake board and store: what one run reads, scans and
// writes, in order.
#include "fake_platform.h"
#include "fake_timerd_os.h"
#include "wlan_track.h"

#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using calls = std::vector<std::string>;
using store = std::map<std::string, std::string>;

// Runs wlan_track once per table case against a fake board and store, and compares its result and
// the complete log of platform calls with the expected ones. The helpers below build that log
// piece by piece in the order a run makes the calls: reads, scans, then an update or a failed
// update. For each case the loop resets the fakes, takes the record that timerproc_init puts in
// the first slot, arms it if asked, scripts the board and calls wlan_track. Two further tests
// check the registration and the runs made in the daemon's own process.
const std::string STOP = "ipc_send_timerproc_def 11 0 0 1 0";
const std::string LONG_SSID(34, 'A'); // fills the field, no NUL

// Agrees in every value with the cell named same, so a scan that finds it gives nothing to write.
// wl0_ssid equals apcli_ssid, so an update writes the interface's name too.
const store configured = {
    {"apselect", "02:1A:2B:3C:4D:5E"}, {"apcli_ssid", "Upstream"}, {"apcli_channel", "6"},
    {"wl0_ssid", "Upstream"},          {"wl0_channel", "6"},
};

// Works on a copy, so configured stays as it is. A null value removes the name, which is an unset
// variable and not an empty one.
store with(store s, const std::string &name, const char *value)
{
    if (value == nullptr)
        s.erase(name);
    else
        s[name] = value;
    return s;
}

// Everything read before the first scan. The network name is a parameter because it appears in the
// nvram_match entry; with apcli_ssid unset that entry reads "(null)".
calls reads(const std::string &apcli_ssid)
{
    return {"get_wlan_sta_connstate", "nvram_get apselect", "nvram_get apcli_ssid", "nvram_geti apcli_channel",
            "nvram_match wl0_ssid " + apcli_ssid};
}

// The sleep stands between scans and not after the last: eleven scans make ten sleeps. Each scan
// asks for 32 entries.
calls scans(int n)
{
    calls out;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out.push_back("sleep 1");
        out.push_back("get_wlan_cell_info 32");
    }
    return out;
}

// The order is part of the test. The schedule is stopped first, and process 1 is signalled only
// after the commit, so that it finds the new values in the store. follow says whether wl0_ssid
// matched the old name and is written as well; wl0_channel is written either way.
calls update(const std::string &bssid, const std::string &ssid, int channel, bool follow)
{
    const std::string ch = std::to_string(channel);
    calls out = {STOP,
                 "syslog 6 WlanTrack update STA to apselect=[" + bssid + "] ssid=[" + ssid + "] channel=[" + ch + "]",
                 "nvram_set apselect=" + bssid, "nvram_set apcli_ssid=" + ssid};
    if (follow)
        out.push_back("nvram_set wl0_ssid=" + ssid);
    for (std::string c : {"nvram_seti apcli_channel=" + ch, "nvram_seti wl0_channel=" + ch,
                          std::string("nvram_set action_service=apselect"), std::string("nvram_commit"),
                          std::string("kill 1 USR1")})
        out.push_back(c);
    return out;
}

// An update whose commit fails: no signal, a LOG_ERR line, and the
// schedule re-armed as the run found it, counting from now (rearm; none
// when empty).
calls failed_update(const std::string &bssid, const std::string &ssid, int channel, const std::string &rearm)
{
    calls out = update(bssid, ssid, channel, true);
    // Replaces the last entry of update(), the signal to process 1, so that entry must stay last
    // there.
    out.back() = "syslog 3 WlanTrack cannot commit apselect=[" + bssid + "] ssid=[" + ssid + "] channel=[" +
                 std::to_string(channel) + "]: No space left on device";
    if (!rearm.empty())
        out.push_back(rearm);
    return out;
}

// Joins logs in call order, so a case can be written as reads + scans + update.
calls operator+(calls a, const calls &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An entry whose name fills the 34-byte field without a NUL; with fill set,
// every byte after the address is 'A' too, to the end of the entry.
wlan_cell_info unterminated(const char *bssid, bool fill)
{
    wlan_cell_info c = fake::cell(bssid, "", 0);
    memcpy(c.ssid, LONG_SSID.data(), sizeof c.ssid);
    // Four bytes of 'A', so the channel directly continues the name. Reading the name beyond its
    // 34 bytes would pick up more letters instead of meeting a zero.
    c.channel = 0x41414141;
    if (fill)
        memset(c.reserved, 'A', sizeof c.reserved);
    return c;
}

// The defaults describe a disconnected client, a full configuration and one scan that returns 1,
// so a case names only what differs. Designated initialisers must follow the order of these
// fields.
struct wlan_case {
    const char *name = "";
    int connstate = 0;
    store nvram = configured;
    // Results of the successive scans; the entries are filled on a result
    // above 0.
    std::vector<int> scans = {1};
    // Pairs of a table index and the entry placed there. The index may lie beyond the count that
    // the scan returns.
    std::vector<std::pair<int, wlan_cell_info>> entries = {};
    int busy = 0;
    // The control word that armed the run's record, 0 for none; and what
    // the commit returns.
    uint32_t armed = 0;
    // With -1 the update has to end as failed_update describes.
    int commit_result = 0;
    int result = 0;
    calls expected = {};
};

TEST(WlanTrack, OneRun)
{
    // Against the configured store, same changes nothing, moved differs in the channel, replaced
    // in the address, and other in the name, so it never matches.
    const wlan_cell_info same = fake::cell("02:1A:2B:3C:4D:5E", "Upstream", 6);
    const wlan_cell_info moved = fake::cell("02:1A:2B:3C:4D:5E", "Upstream", 11);
    const wlan_cell_info replaced = fake::cell("02:99:88:77:66:55", "Upstream", 6);
    const wlan_cell_info other = fake::cell("02:00:00:00:00:07", "Neighbour", 1);
    // Ten refusals followed by a result of 2 on the eleventh scan, the last one a run makes.
    const std::vector<int> ten_not_ready(10, WLAN_SCAN_NOT_READY);
    std::vector<int> ready_eleventh = ten_not_ready;
    ready_eleventh.push_back(2);

    // After a failed commit the control word is taken apart again: 0xC0420005 is sent as interval
    // 5, flags 3221225472 (0xC0000000) and param 66 (0x42). 0xE000000A yields the same flags, as
    // the immediate bit 0x20000000 is dropped and the next try waits the full 10 s. Without the
    // repeat bit, or with interval 65535, which removes it, nothing is sent.
    const wlan_case cases[] = {
        {.name = "connected: stops itself, reads nothing", .connstate = 1, .expected = {"get_wlan_sta_connstate", STOP}},
        {.name = "client state unreadable: not connected",
         .connstate = -1,
         .entries = {{0, moved}},
         .expected = reads("Upstream") + scans(1) + update("02:1A:2B:3C:4D:5E", "Upstream", 11, true)},
        {.name = "commit fails: not announced, schedule restored",
         .entries = {{0, moved}},
         .armed = 0xC0420005,
         .commit_result = -1,
         .result = -1,
         .expected = reads("Upstream") + scans(1) +
                     failed_update("02:1A:2B:3C:4D:5E", "Upstream", 11, "ipc_send_timerproc_def 11 5 3221225472 66 0")},
        {.name = "commit fails: an immediate first run is not repeated at once",
         .entries = {{0, moved}},
         .armed = 0xE000000A,
         .commit_result = -1,
         .result = -1,
         .expected = reads("Upstream") + scans(1) +
                     failed_update("02:1A:2B:3C:4D:5E", "Upstream", 11, "ipc_send_timerproc_def 11 10 3221225472 0 0")},
        // Armed again, a one-shot would retry for as long as the store
        // stays full.
        {.name = "commit fails: a one-shot is not armed again",
         .entries = {{0, moved}},
         .armed = 0x40000005,
         .commit_result = -1,
         .result = -1,
         .expected = reads("Upstream") + scans(1) + failed_update("02:1A:2B:3C:4D:5E", "Upstream", 11, "")},
        {.name = "commit fails: a run-once is not armed again",
         .entries = {{0, moved}},
         .armed = 0xC000FFFF,
         .commit_result = -1,
         .result = -1,
         .expected = reads("Upstream") + scans(1) + failed_update("02:1A:2B:3C:4D:5E", "Upstream", 11, "")},
        {.name = "apselect unset: no scan",
         .nvram = with(configured, "apselect", nullptr),
         .result = -1,
         .expected = {"get_wlan_sta_connstate", "nvram_get apselect"}},
        {.name = "apcli_ssid unset: scans, matches nothing",
         .nvram = with(configured, "apcli_ssid", nullptr),
         .entries = {{0, same}},
         .result = -1,
         .expected = reads("(null)") + scans(1)},
        {.name = "ready at the eleventh scan: the search goes on",
         .scans = ready_eleventh,
         .entries = {{0, other}, {1, moved}},
         .expected = reads("Upstream") + scans(11) + update("02:1A:2B:3C:4D:5E", "Upstream", 11, true)},
        {.name = "never ready: gives up after ten sleeps",
         .scans = std::vector<int>(11, WLAN_SCAN_NOT_READY),
         .result = -1,
         .expected = reads("Upstream") + scans(11)},
        {.name = "failing scan: no retry", .scans = {-1}, .result = -1, .expected = reads("Upstream") + scans(1)},
        {.name = "nothing found: no retry",
         .scans = {0},
         .entries = {{0, moved}},
         .result = -1,
         .expected = reads("Upstream") + scans(1)},
        {.name = "no entry with the name",
         .entries = {{0, other}},
         .result = -1,
         .expected = reads("Upstream") + scans(1)},
        {.name = "unchanged: nothing written, schedule kept",
         .entries = {{0, other}, {5, same}},
         .expected = reads("Upstream") + scans(1)},
        {.name = "first of two matching entries wins",
         .entries = {{3, moved}, {4, replaced}},
         .expected = reads("Upstream") + scans(1) + update("02:1A:2B:3C:4D:5E", "Upstream", 11, true)},
        {.name = "entry marked empty is skipped",
         .entries = {{0, fake::cell("FF:1A:2B:3C:4D:5E", "Upstream", 11)}, {1, same}},
         .expected = reads("Upstream") + scans(1)},
        {.name = "entries past the count the scan returned are searched",
         .entries = {{0, other}, {31, moved}},
         .expected = reads("Upstream") + scans(1) + update("02:1A:2B:3C:4D:5E", "Upstream", 11, true)},
        {.name = "changed channel",
         .entries = {{0, moved}},
         .expected = reads("Upstream") + scans(1) + update("02:1A:2B:3C:4D:5E", "Upstream", 11, true)},
        {.name = "changed address",
         .entries = {{0, replaced}},
         .expected = reads("Upstream") + scans(1) + update("02:99:88:77:66:55", "Upstream", 6, true)},
        {.name = "address stored in lower case is rewritten",
         .nvram = with(configured, "apselect", "02:1a:2b:3c:4d:5e"),
         .entries = {{0, same}},
         .expected = reads("Upstream") + scans(1) + update("02:1A:2B:3C:4D:5E", "Upstream", 6, true)},
        {.name = "interface follows another name: its name is not written",
         .nvram = with(configured, "wl0_ssid", "Elsewhere"),
         .entries = {{0, moved}},
         .expected = reads("Upstream") + scans(1) + update("02:1A:2B:3C:4D:5E", "Upstream", 11, false)},
        {.name = "interface name unset: not written",
         .nvram = with(configured, "wl0_ssid", nullptr),
         .entries = {{0, replaced}},
         .expected = reads("Upstream") + scans(1) + update("02:99:88:77:66:55", "Upstream", 6, false)},
        {.name = "name filling its field matches and is copied whole",
         .nvram = with(with(configured, "apcli_ssid", LONG_SSID.c_str()), "wl0_ssid", LONG_SSID.c_str()),
         .entries = {{31, unterminated("02:1A:2B:3C:4D:5E", true)}},
         .expected = reads(LONG_SSID) + scans(1) + update("02:1A:2B:3C:4D:5E", LONG_SSID, 0x41414141, true)},
        {.name = "name filling its field is no prefix of a longer one",
         .nvram = with(configured, "apcli_ssid", (LONG_SSID + "AAAA").c_str()),
         .entries = {{0, unterminated("02:1A:2B:3C:4D:5E", false)}},
         .result = -1,
         .expected = reads(LONG_SSID + "AAAA") + scans(1)},
        {.name = "busy: no effect", .connstate = 1, .busy = 1, .result = -1, .expected = {}},
    };

    for (const wlan_case &c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        ASSERT_EQ(timerproc_init(), 0);
        // The program's own registration fills this slot, so the test uses the real record and not
        // one built here.
        timerproc *rec = timerd.timerproc_table[0];
        if (c.armed != 0) {
            // Goes through the normal message path, so the record holds flags, interval and param
            // just as a real arming leaves them.
            timerproc_msg arm{0, 11, c.armed, 0};
            ASSERT_EQ(ipcproc(&arm, 11, nullptr, 0), 0);
        }
        // 0 is what a forked child sees, 1 what a run inside the daemon sees; with 1 wlan_track
        // returns -1 before it makes a single call.
        rec->busy = c.busy;
        fake::state().nvram = c.nvram;
        fake::state().commit_result = c.commit_result;
        fake::state().wlan_sta_connstate = [&] { return c.connstate; };
        size_t scan_no = 0;
        // Starts out true, so cases that never reach a scan pass the check below.
        bool prepared = true;
        fake::state().wlan_cell_info_fn = [&](wlan_cell_info *table, int count) {
            // Only the table handed to the first scan is checked, for all of its entries. The 0xFF
            // in byte 0 marks an entry as empty, so slots the scan does not fill are skipped in
            // the search.
            for (int i = 0; scan_no == 0 && i < count; ++i) {
                wlan_cell_info empty{};
                empty.bssid[0] = 0xFF;
                prepared = prepared && memcmp(&table[i], &empty, sizeof empty) == 0;
            }
            // at() throws when wlan_track scans more often than the case has results, so an extra
            // retry cannot go unnoticed.
            const int result = c.scans.at(scan_no++);
            if (result > 0) {
                // Entries are placed by index whatever the result says, which allows a match in
                // slot 31 although the scan returned 1.
                for (const auto &[index, entry] : c.entries)
                    table[index] = entry;
            }
            return result;
        };

        EXPECT_EQ(wlan_track(rec), c.result);
        // The whole log is compared, so an additional, missing or misplaced call fails the case.
        EXPECT_EQ(fake::calls(), c.expected);
        EXPECT_TRUE(prepared) << "every entry zero with 0xFF in byte 0";
        EXPECT_EQ(rec->busy, c.busy);
    }
}

// Registered with nothing armed: flags, interval and base are 0 until a message for id 11 arrives,
// and the null ipc_handler leaves that message to the default handling.
TEST(WlanTrack, RegisteredDisarmedInTheFirstSlot)
{
    // Cleared first, so the record found afterwards must come from this init and not from an
    // earlier test.
    timerd.timerproc_table[0] = nullptr;
    ASSERT_EQ(timerproc_init(), 0);
    const timerproc *rec = timerd.timerproc_table[0];
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(timerd.timerproc_table[1], nullptr);
    EXPECT_EQ(rec->id, 11);
    EXPECT_STREQ(rec->name, "WlanTrack");
    EXPECT_EQ(rec->proc, wlan_track);
    EXPECT_EQ(rec->ipc_handler, nullptr);
    EXPECT_EQ(rec->reserved, 0u);
    EXPECT_EQ(rec->flags, 0u);
    EXPECT_EQ(rec->interval, 0u);
    EXPECT_EQ(rec->base_time, 0);
    EXPECT_EQ(rec->param, 0u);
    EXPECT_EQ(rec->busy, 0);
}

// Armed without the fork bit, the procedure runs with busy set and returns before it asks for the
// client state. The fake reports a connected client, which would make a forked run stop its own
// schedule, so the empty log and the base still set show that the run did nothing.
TEST(WlanTrack, InTheDaemonsOwnProcessEveryRunDoesNothing)
{
    fake::reset();
    fake::state().nvram = configured;
    fake::state().wlan_sta_connstate = [] { return 1; };
    ASSERT_EQ(timerproc_init(), 0);
    // Puts the last tick level with the clock, so the first tick is one second on and not a jump
    // that would postpone the run.
    timerd.last_tick = fake::timerd_os().now;
    timerproc_msg arm{0, 11, 0xA0000001, 0};
    ASSERT_EQ(ipcproc(&arm, 11, nullptr, 0), 0);

    for (int i = 0; i < 3; ++i) {
        fake::timerd_os().now += 1;
        // The -1 from the procedure does not reach the caller of the tick.
        EXPECT_EQ(timer_ticker(), 0);
    }
    EXPECT_TRUE(fake::calls().empty());
    EXPECT_TRUE(fake::fw_os().children.empty());
    EXPECT_NE(timerd.timerproc_table[0]->base_time, 0) << "still armed";
}

} // namespace
