// SPDX-License-Identifier: ISC
// Scan results as nl80211 sends them, built here message by message, read
// into wlan_cell_info entries.
#include "nl80211_bss.h"

#include <linux/nl80211.h>
#include <netlink/genl/genl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Scan messages are put together with libnl from a bss_message, whose defaults describe one
// readable network, and a test changes just the fields it is about. build turns such a description
// into the bytes of a netlink message, and read hands those bytes to nl80211_bss_read for a single
// entry. The dump tests instead feed several messages in turn to nl80211_bss_take, which gathers
// its results in one bss_dump over an array of cells the test owns. The age limit of a pending
// scan is checked apart from these, with plain numbers.
std::string ssid_element(const std::string &name)
{
    // The braces make a string of two characters, id 0 and the length; parentheses would pick the
    // constructor taking a count and a character. "HomeNet" gives 0, 7 and then its seven bytes.
    return std::string{'\0', static_cast<char>(name.size())} + name;
}

// An element that is not a name: put first, it makes the reader step over it; alone, it leaves the
// message nameless.
const std::string rates_element("\x01\x04\x82\x84\x8b\x96", 6);

// One BSS of a scan dump; an unset field is left out of the message.
struct bss_message {
    // A string rather than a six-byte array, so that a test can also give an address of the wrong
    // length.
    std::optional<std::string> bssid = std::string("\x02\x1a\x2b\x3c\x4d\x5e", 6);
    std::optional<uint32_t> frequency = 2437;
    std::optional<std::string> ies = ssid_element("HomeNet") + rates_element;
    // Counts when the elements above are broken or give a blank name, or are left out.
    std::optional<std::string> beacon_ies;
    // Unset differs from NL80211_BSS_STATUS_AUTHENTICATED, whose value is 0.
    std::optional<uint32_t> status;
    std::optional<uint64_t> last_seen_ns = 123456789012ULL;
    bool frequency_as_u16 = false;
    bool unknown_attributes = false;
    // nl80211_bss_take is expected to pass over messages with another command.
    uint8_t command = NL80211_CMD_NEW_SCAN_RESULTS;
};

std::vector<char> build(const bss_message &m)
{
    nl_msg *msg = nlmsg_alloc();
    genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, 0x1c, 0, 0, m.command, 0);
    nla_put_u32(msg, NL80211_ATTR_IFINDEX, 3);
    if (m.unknown_attributes)
        nla_put_u32(msg, NL80211_ATTR_MAX + 7, 1);
    // The length of the nest is not known until nla_nest_end fills it in, so everything about the
    // BSS has to be put between the two calls.
    nlattr *nest = nla_nest_start(msg, NL80211_ATTR_BSS);
    if (m.bssid)
        nla_put(msg, NL80211_BSS_BSSID, static_cast<int>(m.bssid->size()), m.bssid->data());
    if (m.frequency && m.frequency_as_u16)
        nla_put_u16(msg, NL80211_BSS_FREQUENCY, static_cast<uint16_t>(*m.frequency));
    else if (m.frequency)
        nla_put_u32(msg, NL80211_BSS_FREQUENCY, *m.frequency);
    if (m.ies)
        nla_put(msg, NL80211_BSS_INFORMATION_ELEMENTS, static_cast<int>(m.ies->size()), m.ies->data());
    if (m.beacon_ies)
        nla_put(msg, NL80211_BSS_BEACON_IES, static_cast<int>(m.beacon_ies->size()), m.beacon_ies->data());
    if (m.status)
        nla_put_u32(msg, NL80211_BSS_STATUS, *m.status);
    if (m.last_seen_ns)
        nla_put_u64(msg, NL80211_BSS_LAST_SEEN_BOOTTIME, *m.last_seen_ns);
    // Numbers above the highest one in the header, here inside the BSS and earlier beside it: a
    // reader that files attributes by number has to skip them at both levels.
    if (m.unknown_attributes)
        nla_put_u32(msg, NL80211_BSS_MAX + 3, 7);
    nla_nest_end(msg, nest);
    const nlmsghdr *nlh = nlmsg_hdr(msg);
    // nlmsg_len counts the header too, so this is the whole message. It is copied before
    // nlmsg_free, because nlh points into msg.
    std::vector<char> bytes(reinterpret_cast<const char *>(nlh), reinterpret_cast<const char *>(nlh) + nlh->nlmsg_len);
    nlmsg_free(msg);
    return bytes;
}

// Reads a message into an entry first filled with a pattern, so that any
// byte the reader leaves unset shows.
std::optional<bss_entry> read(const bss_message &m)
{
    std::vector<char> msg = build(m);
    bss_entry bss;
    memset(&bss, 0xA5, sizeof bss);
    if (!nl80211_bss_read(reinterpret_cast<const nlmsghdr *>(msg.data()), &bss))
        return std::nullopt;
    return bss;
}

TEST(Nl80211Bss, FillsTheWholeEntry)
{
    bss_message m;
    m.status = NL80211_BSS_STATUS_ASSOCIATED;
    auto bss = read(m);
    ASSERT_TRUE(bss);
    const unsigned char bssid[] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    EXPECT_EQ(memcmp(bss->cell.bssid, bssid, sizeof bssid), 0);
    EXPECT_EQ(bss->cell.channel, 6);
    EXPECT_STREQ(bss->cell.ssid, "HomeNet");
    // The terminator alone is not enough: the rest of the field must be zero as well, or the 0xA5
    // pattern from read shows here.
    for (size_t i = strlen("HomeNet"); i < sizeof bss->cell.ssid; ++i)
        EXPECT_EQ(bss->cell.ssid[i], '\0') << i;
    for (unsigned char b : bss->cell.reserved)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(bss->last_seen_ns, 123456789012ULL);
    EXPECT_TRUE(bss->associated);
}

TEST(Nl80211Bss, NameChannelAndStateOfEachForm)
{
    // 32 bytes is the longest name 802.11 allows; the entry still needs a zero byte after it.
    const std::string name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    bss_message hidden_beacon;
    hidden_beacon.ies = ssid_element("Hidden");
    // A hidden network may keep the length of its name and blank the bytes, so six zero bytes
    // count as no name.
    hidden_beacon.beacon_ies = ssid_element(std::string(6, '\0'));
    bss_message beacon_only;
    beacon_only.ies.reset();
    beacon_only.beacon_ies = rates_element + ssid_element("FromBeacon");
    bss_message broken_latest;
    // The element claims nine bytes but one follows. The reader must not run past the end, and
    // takes the name from the beacon instead.
    broken_latest.ies = std::string("\x01\x09\x82", 3);
    broken_latest.beacon_ies = ssid_element("FromBeacon");
    bss_message long_name;
    long_name.ies = ssid_element(name32);
    bss_message five_ghz;
    // (5745 - 5000) / 5 = 149.
    five_ghz.frequency = 5745;
    bss_message off_raster;
    // 2413 lies between channels 1 (2412) and 2 (2417). The entry is kept, with channel 0.
    off_raster.frequency = 2413;
    bss_message authenticated;
    authenticated.status = NL80211_BSS_STATUS_AUTHENTICATED;
    bss_message no_time;
    no_time.last_seen_ns.reset();
    bss_message newer_kernel;
    newer_kernel.unknown_attributes = true;
    bss_message blank_latest;
    blank_latest.ies = ssid_element(std::string(6, '\0'));
    blank_latest.beacon_ies = ssid_element("FromBeacon");
    bss_message hidden;
    hidden.ies = ssid_element(std::string(6, '\0'));
    hidden.beacon_ies = ssid_element("");
    const struct {
        const char *what;
        bss_message m;
        std::string ssid;
        int channel;
        bool associated;
        uint64_t last_seen_ns;
    } cases[] = {
        {"latest elements name a hidden network", hidden_beacon, "Hidden", 6, false, 123456789012ULL},
        {"beacon only", beacon_only, "FromBeacon", 6, false, 123456789012ULL},
        {"latest elements broken", broken_latest, "FromBeacon", 6, false, 123456789012ULL},
        {"32-byte name", long_name, name32, 6, false, 123456789012ULL},
        {"5 GHz", five_ghz, "HomeNet", 149, false, 123456789012ULL},
        {"off the raster", off_raster, "HomeNet", 0, false, 123456789012ULL},
        {"authenticated only", authenticated, "HomeNet", 6, false, 123456789012ULL},
        {"no time", no_time, "HomeNet", 6, false, 0},
        {"attributes of a newer kernel", newer_kernel, "HomeNet", 6, false, 123456789012ULL},
        {"latest elements blank", blank_latest, "FromBeacon", 6, false, 123456789012ULL},
        {"hidden: blank in both", hidden, "", 6, false, 123456789012ULL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto bss = read(c.m);
        ASSERT_TRUE(bss);
        // The conversion stops at the first zero byte, so a blanked name compares equal to "".
        EXPECT_EQ(std::string(bss->cell.ssid), c.ssid);
        EXPECT_EQ(bss->cell.ssid[sizeof bss->cell.ssid - 1], '\0');
        EXPECT_EQ(bss->cell.channel, c.channel);
        EXPECT_EQ(bss->associated, c.associated);
        EXPECT_EQ(bss->last_seen_ns, c.last_seen_ns);
    }
}

TEST(Nl80211Bss, RefusesWhatCannotBeReported)
{
    std::vector<std::pair<const char *, bss_message>> cases;
    // Each case starts from the readable defaults and changes one thing, so a refusal can be put
    // down to that change.
    auto add = [&](const char *what, auto change) {
        bss_message m;
        change(m);
        cases.emplace_back(what, m);
    };
    add("no address", [](bss_message &m) { m.bssid.reset(); });
    add("short address", [](bss_message &m) { m.bssid = std::string(5, '\x02'); });
    add("long address", [](bss_message &m) { m.bssid = std::string(8, '\x02'); });
    add("no frequency", [](bss_message &m) { m.frequency.reset(); });
    add("16-bit frequency", [](bss_message &m) { m.frequency_as_u16 = true; });
    add("no elements", [](bss_message &m) { m.ies.reset(); });
    add("no name", [](bss_message &m) { m.ies = rates_element; });
    // The element itself is well formed; its length of 33 is what rules it out.
    add("name over 32 bytes", [](bss_message &m) { m.ies = ssid_element(std::string(33, 'x')); });
    // The explicit size keeps the leading zero byte, which would otherwise end the string at once.
    // Nine bytes are claimed and four follow, with no beacon to fall back on.
    add("broken elements, no beacon", [](bss_message &m) { m.ies = std::string("\x00\x09Home", 6); });
    for (const auto &[what, m] : cases)
        EXPECT_FALSE(read(m)) << what;

    // A message without a BSS at all, one too short for its generic
    // netlink header, and one cut inside its BSS.
    nl_msg *bare = nlmsg_alloc();
    genlmsg_put(bare, NL_AUTO_PORT, NL_AUTO_SEQ, 0x1c, 0, 0, NL80211_CMD_NEW_SCAN_RESULTS, 0);
    nla_put_u32(bare, NL80211_ATTR_IFINDEX, 3);
    bss_entry bss;
    EXPECT_FALSE(nl80211_bss_read(nlmsg_hdr(bare), &bss));
    // Two bytes into the four of the generic netlink header. This changes the message in place, so
    // it has to come after the check of the full one.
    nlmsg_hdr(bare)->nlmsg_len = NLMSG_HDRLEN + 2;
    EXPECT_FALSE(nl80211_bss_read(nlmsg_hdr(bare), &bss));
    nlmsg_free(bare);
    std::vector<char> cut = build(bss_message{});
    auto *cut_nlh = reinterpret_cast<nlmsghdr *>(cut.data());
    // The last attribute, the time, takes 4 + 8 = 12 bytes. Address, frequency and name are still
    // inside the shortened message, but the BSS attribute now claims more than the message holds.
    cut_nlh->nlmsg_len -= 12;
    EXPECT_FALSE(nl80211_bss_read(cut_nlh, &bss));
}

// A dump as the kernel lists a radio's scan results: entries heard long
// ago stay in it for a while.
TEST(Nl80211Bss, DumpKeepsWhatTheScanHeardWithinRoom)
{
    auto message = [](uint8_t last_octet, uint64_t last_seen_ns, int frequency) {
        bss_message m;
        (*m.bssid)[5] = static_cast<char>(last_octet);
        m.last_seen_ns = last_seen_ns;
        m.frequency = static_cast<uint32_t>(frequency);
        return m;
    };
    bss_message stale_associated = message(1, 1000, 2412); // the old channel
    stale_associated.status = NL80211_BSS_STATUS_ASSOCIATED;
    bss_message other_command = message(9, 6000, 2437);
    other_command.command = NL80211_CMD_TRIGGER_SCAN;
    bss_message unreadable = message(8, 6000, 2437);
    unreadable.ies = rates_element;
    // The order matters, as cells fill in the order of arrival. Address 1 comes twice, and channel
    // 11 below shows that the later message, heard exactly at the limit of 5000, was the one
    // taken; 4999 is just too old.
    const std::vector<bss_message> dump_messages = {
        stale_associated,   message(1, 5000, 2462), other_command,          unreadable,
        message(2, 4999, 2437), message(3, 7000, 2437), message(4, 8000, 2437), message(5, 9000, 2437),
    };
    std::vector<std::vector<char>> built;
    for (const auto &m : dump_messages)
        built.push_back(build(m));

    // One cell more than the room given to the dump, to show a write past it.
    wlan_cell_info cells[3];
    memset(cells, 0xA5, sizeof cells);
    bss_dump dump{cells, 2, 0, 5000, false};
    for (const auto &msg : built)
        nl80211_bss_take(reinterpret_cast<const nlmsghdr *>(msg.data()), &dump);
    ASSERT_EQ(dump.found, 2); // heard since 5000 ns: 1, 3, 4, 5; room for two
    EXPECT_EQ(cells[0].bssid[5], 1);
    EXPECT_EQ(cells[0].channel, 11);
    EXPECT_EQ(cells[1].bssid[5], 3);
    EXPECT_EQ(cells[2].bssid[0], 0xA5); // beyond the room
    EXPECT_TRUE(dump.associated);       // however long ago it was heard

    // With no cells and no room the dump still reports the association. The loop starts at 1 to
    // leave out the only associated entry, so the state must stay false.
    bss_dump state_only{nullptr, 0, 0, 0, false};
    for (size_t i = 1; i < built.size(); ++i)
        nl80211_bss_take(reinterpret_cast<const nlmsghdr *>(built[i].data()), &state_only);
    EXPECT_EQ(state_only.found, 0);
    EXPECT_FALSE(state_only.associated);
}

TEST(Nl80211Scan, APendingScanExpires)
{
    constexpr uint64_t asked = 5ULL * 1000 * 1000 * 1000;
    EXPECT_FALSE(scan_pending_expired(asked, asked));
    // The limit itself still counts as pending; one nanosecond more does not.
    EXPECT_FALSE(scan_pending_expired(asked, asked + scan_pending_max_ns));
    EXPECT_TRUE(scan_pending_expired(asked, asked + scan_pending_max_ns + 1));
    EXPECT_TRUE(scan_pending_expired(asked, asked + 3600ULL * 1000 * 1000 * 1000));
}

// A hidden network has no name to be found by: with an empty "apcli_ssid"
// WlanTrack would follow the first one. An older kernel tells no time of
// hearing: its entries are all taken, or nothing could ever be found.
TEST(Nl80211Bss, DumpPassesOverHiddenNetworksAndTakesEntriesHeardAtNoKnownTime)
{
    auto message = [](uint8_t last_octet, std::optional<uint64_t> last_seen_ns, const std::string &ssid) {
        bss_message m;
        (*m.bssid)[5] = static_cast<char>(last_octet);
        m.last_seen_ns = last_seen_ns;
        m.ies = ssid_element(ssid) + rates_element;
        return m;
    };
    // Not listed for want of a name, yet it must still set associated.
    bss_message hidden_associated = message(1, 9000, std::string(8, '\0'));
    hidden_associated.status = NL80211_BSS_STATUS_ASSOCIATED;
    const std::vector<bss_message> dump_messages = {
        hidden_associated,
        message(2, 9000, ""),
        message(3, std::nullopt, "OldKernel"),
        message(4, 9000, "Named"),
        message(5, std::nullopt, ""),
    };
    // Room for four, so that finding two comes from the choice of entries and not from a full
    // array.
    wlan_cell_info cells[4];
    memset(cells, 0xA5, sizeof cells);
    bss_dump dump{cells, 4, 0, 5000, false};
    for (const auto &m : dump_messages) {
        // These bytes are gone before the next round, so the cells checked below must hold their
        // own copy of the name.
        std::vector<char> msg = build(m);
        nl80211_bss_take(reinterpret_cast<const nlmsghdr *>(msg.data()), &dump);
    }
    // Only 3 and 4 have a name. Entry 5 shows that an unknown time does not make up for a missing
    // one.
    ASSERT_EQ(dump.found, 2);
    EXPECT_STREQ(cells[0].ssid, "OldKernel");
    EXPECT_STREQ(cells[1].ssid, "Named");
    EXPECT_TRUE(dump.associated);
}

} // namespace
