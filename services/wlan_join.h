/* SPDX-License-Identifier: ISC */
// The wireless client's join, as the change "apselect" makes it.
#pragma once

// Joins bssid ("02:1A:2B:3C:4D:5E") on channel with ssid: 0 once the client
// has associated; -1, logged, when the values cannot be asked for, or when
// it did not associate within the join's tries, leaving a rejoiner
// (wlan_rejoiner.h) to ask again until it does.
int wlan_join(const char *bssid, int channel, const char *ssid);
