// SPDX-License-Identifier: ISC
#include "wlan_connect.h"

#include "ether_text.h"
#include "genl.h"

#include <linux/nl80211.h>

#include <string.h>

namespace {

constexpr size_t SSID_MAX = 32;

// Centre frequency of a 2.4 or 5 GHz channel in MHz; -1 for other numbers.
int channel_mhz(int channel)
{
    // Channel 6 gives 2407 + 30 = 2437.
    if (channel >= 1 && channel <= 13)
        return 2407 + 5 * channel;
    // Off the 5 MHz grid: the formula above would give 2477.
    if (channel == 14)
        return 2484;
    // Channel 36 gives 5000 + 180 = 5180.
    if (channel >= 32 && channel <= 184)
        return 5000 + 5 * channel;
    return -1;
}

} // namespace

nl_msg *wlan_connect_request(int family, unsigned int ifindex, const char *bssid, int channel, const char *ssid)
{
    unsigned char address[6];
    const int mhz = channel_mhz(channel);
    const size_t ssid_len = strlen(ssid);
    // Checked before the message is allocated, so a refusal here has nothing to free; address is
    // complete only once the parse succeeds.
    if (mhz < 0 || ssid_len == 0 || ssid_len > SSID_MAX || !ether_text_parse(bssid, strlen(bssid), address))
        return nullptr;
    nl_msg *msg = genl_request(family, NL80211_CMD_CONNECT, 0);
    if (msg == nullptr)
        return nullptr;
    // The SSID goes by its length, without the terminating NUL.
    if (nla_put_u32(msg, NL80211_ATTR_IFINDEX, ifindex) < 0 ||
        nla_put(msg, NL80211_ATTR_SSID, static_cast<int>(ssid_len), ssid) < 0 ||
        nla_put_u32(msg, NL80211_ATTR_WIPHY_FREQ, static_cast<uint32_t>(mhz)) < 0 ||
        nla_put(msg, NL80211_ATTR_MAC, sizeof address, address) < 0) {
        // A half-built message is still owned here; a finished one passes to the caller.
        nlmsg_free(msg);
        return nullptr;
    }
    return msg;
}
