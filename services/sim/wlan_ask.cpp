// SPDX-License-Identifier: ISC
// The simulated board: the client is connected when the access point it is
// told to join is on the air (in the board's scan) on that channel, as
// soon as it is told.
#include "wlan_ask.h"

#include "board_files.h"
#include <fwsys/fwcommon.h>

#include <string.h>
#include <strings.h>

namespace {

constexpr char BOARD_DIR[] = FW_BOARD_DIR;
constexpr int SCAN_SIZE = 32;

bool on_air(const wlan_target &target)
{
    wlan_cell_info cells[SCAN_SIZE];
    int n = get_wlan_cell_info(cells, SCAN_SIZE);
    for (int i = 0; i < n; ++i) {
        char text[ETHER_TEXT_SIZE];
        if (strcasecmp(ether_etoa(cells[i].bssid, text), target.bssid) == 0 && cells[i].channel == target.channel &&
            strcmp(cells[i].ssid, target.ssid) == 0)
            return true;
    }
    return false;
}

} // namespace

const int WLAN_ASSOCIATE_MS = 0;

wlan_ask_result wlan_ask(const wlan_target &target)
{
    bool connected = on_air(target);
    return board_write_word(BOARD_DIR, BOARD_WLAN_STA, BOARD_WLAN_STA_WORDS[connected]) == 0 ? WLAN_ASKED
                                                                                              : WLAN_ASK_FAILED;
}
