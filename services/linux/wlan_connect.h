/* SPDX-License-Identifier: ISC */
// The nl80211 request that joins the wireless client to an open network:
// the store's values travel as its attributes, never on a command line,
// where an SSID such as "-w" would read as an option.
#pragma once

#include <netlink/genl/genl.h>

// An NL80211_CMD_CONNECT request of family for the interface ifindex: the
// SSID as its bytes, the channel's centre frequency, the BSSID (the text
// form of an address, either case). Null for values that cannot be asked
// for (an empty SSID or one over 32 bytes, a BSSID that is not an address,
// a channel outside 2.4 and 5 GHz) or when out of memory.
nl_msg *wlan_connect_request(int family, unsigned int ifindex, const char *bssid, int channel, const char *ssid);
