/* SPDX-License-Identifier: ISC */
// Scan tables as WlanTrack hands them to get_wlan_cell_info, for the tests
// of the scan.
#pragma once

#include <fwsys/fwcommon.h>

#include <cstring>
#include <string>
#include <vector>

namespace fwcells {

constexpr int table_size = 32;

// Zero entries marked empty; the reserved bytes carry a pattern so that a
// write to them shows.
inline std::vector<wlan_cell_info> prepared_table(size_t n = table_size)
{
    std::vector<wlan_cell_info> t(n);
    for (auto &c : t) {
        memset(&c, 0, sizeof c);
        c.bssid[0] = 0xFF;
        memset(c.reserved, 0xA5, sizeof c.reserved);
    }
    return t;
}

inline bool untouched(const wlan_cell_info &c)
{
    auto fresh = prepared_table(1);
    return memcmp(&c, &fresh[0], sizeof c) == 0;
}

inline std::string bssid_text(const wlan_cell_info &c)
{
    char buf[ETHER_TEXT_SIZE];
    return ether_etoa(c.bssid, buf);
}

} // namespace fwcells
