/* SPDX-License-Identifier: ISC */
// The firmware's service plug-in, /lib/services.so: the entries the
// firmware's programs and its init reach through liblauncher.
#pragma once

extern "C" {

// Dials the WAN connection: starts pppd for "wan_proto" "pppoe".
void start_wan_redial(void);

// Makes the wireless client join the access point the store names
// ("apselect", "apcli_ssid", "apcli_channel").
void restart_apselect(void);
}
