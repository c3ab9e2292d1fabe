// SPDX-License-Identifier: ISC
// restart_apselect: process 1 applies the change "apselect" (the wireless
// client's upstream access point moved) by calling it.
#include "services.h"
#include "wlan_join.h"

#include <fwsys/confstore.h>

#include <syslog.h>

extern "C" void restart_apselect(void)
{
    const char *bssid = nvram_get("apselect");
    const char *ssid = nvram_get("apcli_ssid");
    if (bssid == nullptr || ssid == nullptr) {
        syslog(LOG_ERR, "apselect: no access point in the store");
        return;
    }
    // A join that fails logs why.
    wlan_join(bssid, nvram_geti("apcli_channel"), ssid);
}
