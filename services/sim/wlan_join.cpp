// The simulated board: the client is connected when the access point it is
// told to join is on the air (in the board's scan) on that channel.
#include "wlan_join.h"

#include "fwcommon.h"

#include <stdio.h>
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
    char path[128];
    char temp[128];
    snprintf(path, sizeof path, "%s/wlan_sta", BOARD_DIR);
    snprintf(temp, sizeof temp, "%s/.wlan_sta.new", BOARD_DIR);
    FILE *f = fopen(temp, "we");
    if (f == nullptr)
        return -1;
    fputs(on_air(bssid, channel, ssid) ? "connected\n" : "disconnected\n", f);
    if (fclose(f) != 0 || rename(temp, path) < 0) {
        remove(temp);
        return -1;
    }
    return 0;
}
