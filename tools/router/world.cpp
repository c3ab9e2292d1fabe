// SPDX-License-Identifier: ISC
#include "world.h"

#include "board_files.h"
#include "event_loop.h"
#include "procs.h"
#include "timeline.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

namespace {

constexpr char BOARD_DIR[] = FW_BOARD_DIR;
constexpr char MODEM_IF[] = "modem0";
constexpr char UPSTREAM_BSSID[] = "02:1A:2B:3C:4D:5E";

// Other networks on the air: the scan is never just the one we follow.
struct neighbour {
    const char *bssid;
    int channel;
    const char *ssid;
};
constexpr neighbour NEIGHBOURS[] = {{"02:5E:00:00:01:01", 1, "neighbour"}, {"02:5E:00:00:02:02", 6, "cafe-guest"}};

// The state that the functions below share. After a change to upstream, write_scan and
// update_client must both run, or the board files no longer match it.
access_point upstream;
std::string wan_if;
std::string client_bssid;
int client_channel = -1;
bool client_connected;
bool cable_plugged;
bool button_pressed;
// Number of the latest button hold. Timers and listeners keep the number they were made with and
// do nothing once it differs.
unsigned hold_serial;

// A board file the firmware would not see is worth a line in the timeline.
void written(int result, const char *name)
{
    if (result != 0)
        note("world", std::string("cannot write ") + BOARD_DIR + "/" + name);
}

void add_neighbour(board_scan_text *scan, const neighbour &n)
{
    board_scan_access_point(scan, n.bssid, n.channel, n.ssid, strlen(n.ssid));
}

void write_scan()
{
    static board_scan_text scan;
    board_scan_start(&scan);
    add_neighbour(&scan, NEIGHBOURS[0]);
    // Off the air, the access point is left out and the scan shows just the two neighbours.
    if (upstream.on_air)
        board_scan_access_point(&scan, upstream.bssid.c_str(), upstream.channel, upstream.ssid.data(),
                                upstream.ssid.size());
    add_neighbour(&scan, NEIGHBOURS[1]);
    written(board_write_scan(BOARD_DIR, &scan), BOARD_SCAN);
}

// The client follows the radio: joined while its access point is there.
void update_client()
{
    // The BSSID comparison is exact, letter case included. A client that joined on channel 6 is
    // lost when the access point moves to 11, until it joins again with the new channel.
    bool connected = upstream.on_air && upstream.bssid == client_bssid && upstream.channel == client_channel;
    // The bool picks the word, false being index 0. The file is written on every call, the
    // timeline note only on a change.
    written(board_write_word(BOARD_DIR, BOARD_WLAN_STA, BOARD_WLAN_STA_WORDS[connected]), BOARD_WLAN_STA);
    if (connected != client_connected) {
        note("world", connected ? "wireless client joined " + upstream.bssid + " on channel " +
                                      std::to_string(upstream.channel)
                                : "wireless client lost its access point");
    }
    client_connected = connected;
}

void set_button(bool pressed)
{
    // A repeated state is neither written nor noted, so the timer and the listener of one hold may
    // both release the button.
    if (pressed == button_pressed)
        return;
    button_pressed = pressed;
    written(board_write_word(BOARD_DIR, BOARD_BUTTON, BOARD_BUTTON_WORDS[pressed]), BOARD_BUTTON);
    note("world", pressed ? "reset button pressed" : "reset button released");
}

int ip(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int rc = run(argv, &out);
    if (rc != 0)
        note("world", join_args(argv) + " failed: " + out.substr(0, out.find('\n')));
    return rc == 0 ? 0 : -1;
}

} // namespace

int world_create(const std::string &wan, const std::string &ssid, int channel)
{
    // A directory that is already there is used as it is.
    if (mkdir(BOARD_DIR, 0755) < 0 && errno != EEXIST) {
        perror(BOARD_DIR);
        return -1;
    }
    upstream = access_point{ssid, UPSTREAM_BSSID, channel, true};
    wan_if = wan;
    // The two ends of a veth pair act as the port and the modem: the WAN end has carrier only
    // while both are up. The first command that fails stops the rest.
    if (ip({"link", "add", wan_if, "type", "veth", "peer", "name", MODEM_IF}) < 0 ||
        ip({"link", "set", wan_if, "up"}) < 0 || ip({"link", "set", MODEM_IF, "up"}) < 0)
        return -1;
    cable_plugged = true;
    button_pressed = false;
    // Written directly, because set_button(false) would return early with button_pressed already
    // false and leave the file unwritten.
    written(board_write_word(BOARD_DIR, BOARD_BUTTON, BOARD_BUTTON_WORDS[false]), BOARD_BUTTON);
    write_scan();
    update_client();
    note("world", "WAN port " + wan_if + " cabled to " + MODEM_IF + "; access point \"" + ssid + "\" " +
                      UPSTREAM_BSSID + " on channel " + std::to_string(channel));
    return 0;
}

const access_point &world_upstream()
{
    return upstream;
}

const std::string &world_wan_if()
{
    return wan_if;
}

void world_move_ap(int channel)
{
    upstream.channel = channel;
    note("world", "access point \"" + upstream.ssid + "\" moves to channel " + std::to_string(channel));
    write_scan();
    update_client();
}

void world_set_bssid(const std::string &bssid)
{
    // In the letter case that the firmware writes to the store.
    upstream.bssid = bssid;
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char &c : upstream.bssid)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    note("world", "access point \"" + upstream.ssid + "\" now answers as " + upstream.bssid);
    write_scan();
    update_client();
}

// The client's BSSID and channel are kept while the access point is off, so the client rejoins by
// itself if both still match on return.
void world_ap_on_air(bool on_air)
{
    upstream.on_air = on_air;
    note("world", "access point \"" + upstream.ssid + (on_air ? "\" is back on the air" : "\" goes off the air"));
    write_scan();
    update_client();
}

// Stores what the client is tuned to, whether or not an access point is there. Without a match it
// stays unconnected, and a later move of the access point to that channel can still connect it.
void world_client_join(const std::string &bssid, int channel)
{
    client_bssid = bssid;
    client_channel = channel;
    update_client();
}

bool world_client_connected()
{
    return client_connected;
}

int world_cable(bool plugged)
{
    note("world", plugged ? "WAN cable plugged back in" : "WAN cable pulled");
    // Taking the modem end down drops the carrier at the WAN end, while the WAN interface itself
    // stays up. If the command fails, cable_plugged keeps its old value.
    if (ip({"link", "set", MODEM_IF, plugged ? "up" : "down"}) < 0)
        return -1;
    cable_plugged = plugged;
    return 0;
}

bool world_cable_plugged()
{
    return cable_plugged;
}

// Asks the kernel each time instead of trusting cable_plugged. While the interface is down,
// reading this file fails, fgetc gives EOF and the answer is false.
bool world_wan_carrier()
{
    FILE *f = fopen(("/sys/class/net/" + wan_if + "/carrier").c_str(), "re");
    if (f == nullptr)
        return false;
    int c = fgetc(f);
    fclose(f);
    return c == '1';
}

// Presses the button and releases it after the given seconds, or earlier when an event's text
// contains release_on. An empty release_on leaves only the timer.
void world_hold_button(double seconds, const std::string &release_on)
{
    // Raised before the press is noted, so an older hold's listener ignores that event. If hold 1
    // is to last 10 seconds and hold 2 starts after 5, the first timer finds 1 != 2 and leaves the
    // button pressed.
    unsigned serial = ++hold_serial;
    set_button(true);
    after(seconds, [serial] {
        if (serial == hold_serial)
            set_button(false);
    });
    if (release_on.empty()) {
        timeline_listen(nullptr);
        return;
    }
    // Both values are captured by copy, since this function has returned by the time later events
    // arrive.
    timeline_listen([serial, release_on](const event &e) {
        if (serial == hold_serial && e.what.find(release_on) != std::string::npos) {
            // Taken off before set_button, which notes an event of its own that could otherwise
            // reach this listener again. The timer still fires later and finds the button
            // released.
            timeline_listen(nullptr);
            set_button(false);
        }
    });
}

bool world_button_pressed()
{
    return button_pressed;
}

// Cable and carrier are reported apart because they can differ: the first is the remembered state,
// the second is read from the kernel during the call.
std::string world_describe()
{
    std::string text = "access point \"" + upstream.ssid + "\" " + upstream.bssid + " channel " +
                       std::to_string(upstream.channel) + (upstream.on_air ? " on the air\n" : " off the air\n");
    text += std::string("wireless client ") + (client_connected ? "connected\n" : "not connected\n");
    text += "WAN port " + wan_if + ": cable " + (cable_plugged ? "plugged" : "pulled") + ", carrier " +
            (world_wan_carrier() ? "on\n" : "off\n");
    text += std::string("reset button ") + (button_pressed ? "pressed\n" : "released\n");
    return text;
}
