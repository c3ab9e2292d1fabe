/* SPDX-License-Identifier: ISC */
// One access point of nl80211's scan results (NL80211_CMD_NEW_SCAN_RESULTS
// messages, as a scan dump returns them).
#pragma once

#include <fwsys/fwcommon.h>

#include <stdint.h>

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

// What a scan dump gives, message by message.
struct bss_dump {
    wlan_cell_info *cells; // room for capacity entries; null: only the association is wanted
    int capacity;
    int found;
    uint64_t heard_since_ns; // entries last heard before this are left out
    bool associated;         // some entry, whenever heard, is the associated one
};

// Takes one message of a scan dump into dump: a named access point heard
// since heard_since_ns (or not telling when it was heard), while there is
// room; the association from any, hidden ones included. Other messages,
// hidden networks (no name) and unreadable entries are passed over.
void nl80211_bss_take(const nlmsghdr *nlh, bss_dump *dump);

// A scan asked for, or found running (EBUSY) and awaited, is given up and
// asked for again once this long has passed since (CLOCK_BOOTTIME): a scan
// of every channel takes a few seconds, and an end that was never seen
// must not keep a long-lived caller waiting for ever.
constexpr uint64_t scan_pending_max_ns = 30ULL * 1000 * 1000 * 1000;

constexpr bool scan_pending_expired(uint64_t asked_ns, uint64_t now_ns)
{
    return now_ns - asked_ns > scan_pending_max_ns;
}
