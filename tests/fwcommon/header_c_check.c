// SPDX-License-Identifier: ISC
/* The platform headers are C headers: this file is compiled as C. */
#include <fwsys/fwcommon.h>
#include <fwsys/timerproc_msg.h>

#include <stddef.h>

_Static_assert(offsetof(struct wlan_cell_info, bssid) == 0, "bssid at 0");
_Static_assert(offsetof(struct wlan_cell_info, ssid) == 6, "ssid at 6");
_Static_assert(offsetof(struct wlan_cell_info, channel) == 40, "channel at 40");
_Static_assert(sizeof(struct wlan_cell_info) == 100, "100-byte entry");
_Static_assert(sizeof(struct timerproc_msg) == 16, "16-byte header");

int fwcommon_header_is_c(void);

int fwcommon_header_is_c(void)
{
    const char *const argv[] = {"true", NULL};
    (void)argv;
    return WLAN_SCAN_NOT_READY;
}
