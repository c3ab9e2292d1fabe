// SPDX-License-Identifier: ISC
// The linux board's join request: every store value reaches nl80211 as an
// attribute of its own, byte for byte, whatever it looks like; values it
// cannot carry are refused.
#include "wlan_connect.h"

#include <gtest/gtest.h>

#include <linux/nl80211.h>

#include <string>

namespace {

// Builds join requests with wlan_connect_request() and takes them apart again in memory; nothing
// is sent to a kernel. decode() turns a message back into plain values, which the first test
// compares with its inputs. The second test expects a null pointer for each input that cannot be
// expressed.
constexpr int FAMILY = 0x1c;
constexpr unsigned int IFINDEX = 7;

struct request {
    std::string ssid;
    std::string mac;
    uint32_t mhz;
    uint32_t ifindex;
};

// The attributes of a connect request, or false when it is none.
bool decode(nl_msg *msg, request *r)
{
    nlmsghdr *nlh = nlmsg_hdr(msg);
    auto *gnlh = static_cast<genlmsghdr *>(nlmsg_data(nlh));
    // One slot for each attribute number; parsing fills in the attributes present and sets the
    // others to null.
    nlattr *tb[NL80211_ATTR_MAX + 1];
    // The order matters: tb is read only after genlmsg_parse() has succeeded and filled it.
    if (gnlh->cmd != NL80211_CMD_CONNECT || genlmsg_parse(nlh, 0, tb, NL80211_ATTR_MAX, nullptr) < 0 ||
        tb[NL80211_ATTR_SSID] == nullptr || tb[NL80211_ATTR_MAC] == nullptr ||
        tb[NL80211_ATTR_WIPHY_FREQ] == nullptr || tb[NL80211_ATTR_IFINDEX] == nullptr)
        return false;
    // Copied by length, not as a C string, so a terminator or padding counted into the attribute
    // would show up as a difference. The MAC needs this too, since any of its bytes may be zero.
    r->ssid.assign(static_cast<const char *>(nla_data(tb[NL80211_ATTR_SSID])),
                   static_cast<size_t>(nla_len(tb[NL80211_ATTR_SSID])));
    r->mac.assign(static_cast<const char *>(nla_data(tb[NL80211_ATTR_MAC])),
                  static_cast<size_t>(nla_len(tb[NL80211_ATTR_MAC])));
    r->mhz = nla_get_u32(tb[NL80211_ATTR_WIPHY_FREQ]);
    r->ifindex = nla_get_u32(tb[NL80211_ATTR_IFINDEX]);
    return true;
}

TEST(WlanConnect, EveryValueIsAnAttributeAsItIs)
{
    // Channels 1 to 13 are at 2407 + 5 * channel, so 6 gives 2437; 14 stands apart at 2484; the 5
    // GHz ones are at 5000 + 5 * channel, so 36 gives 5180. The last SSID has 32 bytes, the
    // longest allowed.
    const struct {
        const char *ssid;
        const char *bssid;
        int channel;
        uint32_t mhz;
    } cases[] = {
        // iw would read these as its options or keywords.
        {"-w", "02:1a:2b:3c:4d:5e", 6, 2437},
        {"auth", "02:1A:2B:3C:4D:5E", 1, 2412},
        {"key", "02:1A:2B:3C:4D:5E", 13, 2472},
        {"--", "02:1A:2B:3C:4D:5E", 14, 2484},
        {"2412", "02:1A:2B:3C:4D:5E", 36, 5180},
        {"02:1A:2B:3C:4D:5E", "02:1A:2B:3C:4D:5E", 165, 5825},
        {"Home AP \"x\" \\ ;$(reboot)", "02:1A:2B:3C:4D:5E", 11, 2462},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "02:1A:2B:3C:4D:5E", 11, 2462},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ssid);
        nl_msg *msg = wlan_connect_request(FAMILY, IFINDEX, c.bssid, c.channel, c.ssid);
        ASSERT_NE(msg, nullptr);
        request r;
        ASSERT_TRUE(decode(msg, &r));
        EXPECT_EQ(r.ssid, c.ssid);
        // Six raw bytes, the same whether the BSSID was written in upper or lower case.
        EXPECT_EQ(r.mac, std::string("\x02\x1a\x2b\x3c\x4d\x5e", 6));
        EXPECT_EQ(r.mhz, c.mhz);
        EXPECT_EQ(r.ifindex, IFINDEX);
        // The request belongs to the caller, who has to free it.
        nlmsg_free(msg);
    }
}

TEST(WlanConnect, RefusesWhatItCannotAskFor)
{
    // Each row has one bad value among good ones, so the refusal can only come from that value.
    // The long SSID has 33 bytes, one more than the longest accepted above, and channel 15 follows
    // directly on 14.
    const struct {
        const char *what;
        const char *ssid;
        const char *bssid;
        int channel;
    } cases[] = {
        {"empty SSID: a hidden network", "", "02:1A:2B:3C:4D:5E", 6},
        {"SSID over 32 bytes", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "02:1A:2B:3C:4D:5E", 6},
        {"BSSID a keyword", "Home", "auth", 6},
        {"BSSID an option", "Home", "-w", 6},
        {"BSSID with more after it", "Home", "02:1A:2B:3C:4D:5E x", 6},
        {"BSSID short", "Home", "02:1A:2B:3C:4D", 6},
        {"BSSID not hex", "Home", "02:1A:2B:3C:4D:5G", 6},
        {"channel 0", "Home", "02:1A:2B:3C:4D:5E", 0},
        {"channel 15", "Home", "02:1A:2B:3C:4D:5E", 15},
        {"channel negative", "Home", "02:1A:2B:3C:4D:5E", -6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wlan_connect_request(FAMILY, IFINDEX, c.bssid, c.channel, c.ssid), nullptr) << c.what;
}

} // namespace
