/* SPDX-License-Identifier: ISC */
// The world around the simulated router: the upstream access point on the
// air, the wireless client, the WAN port with its cable, and the reset
// button. The firmware sees the first three through the board files of
// libfwcommon and the real carrier of the WAN port; the simulator changes
// them here.
#pragma once

#include <string>

struct access_point {
    std::string ssid;
    std::string bssid; // "02:1A:2B:3C:4D:5E"
    int channel;
    bool on_air;
};

// Lays out the board files' directory and creates the WAN port wan_if as
// one end of a veth pair whose other end is the modem; the cable is
// plugged, the button released, the client not joined, and the upstream
// access point (an address of its own) is on the air as ssid on channel.
// 0 or -1.
int world_create(const std::string &wan_if, const std::string &ssid, int channel);

const access_point &world_upstream();
const std::string &world_wan_if();

// The upstream access point changes; the wireless client loses it when it
// no longer matches what the client was told to join.
void world_move_ap(int channel);
void world_set_bssid(const std::string &bssid);
void world_ap_on_air(bool on_air);

// Tells the wireless client which access point to join (init applies the
// configuration); it is connected while that access point is on the air.
void world_client_join(const std::string &bssid, int channel);
bool world_client_connected();

// Plugs or pulls the WAN cable: the modem end of the pair goes up or down.
int world_cable(bool plugged);
bool world_cable_plugged();
// The WAN port's carrier as the kernel reports it.
bool world_wan_carrier();

// Presses the reset button now and releases it after seconds, or as soon
// as an event containing release_on is noted, whichever comes first.
void world_hold_button(double seconds, const std::string &release_on = "");
bool world_button_pressed();

// One line per part of the world, for the console.
std::string world_describe();
