// SPDX-License-Identifier: ISC
// The simulated board: the client is connected when the access point it is
// told to join is on the air (in the board's scan) on that channel.
#include "wlan_join.h"

#include "board_files.h"
#include <fwsys/fwcommon.h>

#include <string.h>
#include <strings.h>

namespace {

constexpr char BOARD_DIR[] = FW_BOARD_DIR;
constexpr int SCAN_SIZE = 32;

bool on_air(const char *bssid, int channel, const char *ssid)
{
    wlan_cell_info cells[SCAN_SIZE];
    int n = get_wlan_cell_info(cells, SCAN_SIZE);
    for (int i = 0; i < n; ++i) {
        char text[ETHER_TEXT_SIZE];
        if (strcasecmp(ether_etoa(cells[i].bssid, text), bssid) == 0 && cells[i].channel == channel &&
            strcmp(cells[i].ssid, ssid) == 0)
            return true;
    }
    return false;
}

} // namespace

int wlan_join(const char *bssid, int channel, const char *ssid)
{
    bool connected = on_air(bssid, channel, ssid);
    return board_write_word(BOARD_DIR, BOARD_WLAN_STA, BOARD_WLAN_STA_WORDS[connected]);
}
