/* SPDX-License-Identifier: ISC */
// How this board's wireless client joins an access point.
#pragma once

// Joins bssid ("02:1A:2B:3C:4D:5E") on channel with ssid; 0, or -1 when the
// client could not be told to.
int wlan_join(const char *bssid, int channel, const char *ssid);
