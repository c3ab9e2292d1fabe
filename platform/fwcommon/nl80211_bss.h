// One access point of nl80211's scan results (NL80211_CMD_NEW_SCAN_RESULTS
// messages, as a scan dump returns them).
#pragma once

#include "fwcommon.h"

#include <cstdint>

struct nlmsghdr;

struct bss_entry {
    wlan_cell_info cell;        // zero past the name and channel
    uint64_t last_seen_ns;      // CLOCK_BOOTTIME of the last frame heard; 0 when not given
    bool associated;            // the interface is associated with it
};

// Reads the message (generic netlink header included) into bss. False when
// it carries no BSS, or the BSS lacks an address, a frequency or a readable
// network name (see wlan_ies_ssid), or an attribute has the wrong size.
bool nl80211_bss_read(const nlmsghdr *nlh, bss_entry *bss);
