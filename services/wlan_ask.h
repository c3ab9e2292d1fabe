/* SPDX-License-Identifier: ISC */
// What a board backend does for the wireless client's join: tell the
// client, once, which access point to join. Whether and when it has
// associated is read through get_wlan_sta_connstate, and the rule of
// asking again (join_rule.h) is the same for every backend.
#pragma once

// The access point to join; the texts stay the caller's.
struct wlan_target {
    const char *bssid; // "02:1A:2B:3C:4D:5E", either case
    int channel;
    const char *ssid;
};

enum wlan_ask_result {
    WLAN_ASKED,       // the client was told to join
    WLAN_ASK_FAILED,  // it could not be told now; a later ask may reach it
    WLAN_ASK_REFUSED, // the values cannot be asked for: no ask ever will
};

wlan_ask_result wlan_ask(const wlan_target &target);

// How long the client takes at most, once asked, to associate with an
// access point that is on the air.
extern const int WLAN_ASSOCIATE_MS;
