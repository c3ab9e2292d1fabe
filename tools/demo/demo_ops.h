/* SPDX-License-Identifier: ISC */
// What a demo does to its router and reads back: the PC simulator through
// its own world and processes, the emulated board over its serial console.
// The flows both demos play (demo_flows.h) are written against it once.
#pragma once

#include <stddef.h>
#include <functional>
#include <string>

struct upstream_ap {
    std::string ssid;
    std::string bssid; // "02:1A:2B:3C:4D:5E"
    int channel;
};

// What an acting call does shows on the timeline (the demo's note or the
// world's); none waits for the router to follow, which is wait's job.
struct demo_ops {
    double deadline; // of one step: generous, for machines are shared

    // Lets the router run until cond holds or seconds pass; cond's last
    // value.
    bool (*wait)(const std::function<bool()> &cond, double seconds);
    int (*boots)(); // boots seen so far
    // Steps until boot n is complete and the daemons run.
    void (*wait_booted)(int n);

    bool (*wan_up)(); // ppp0 holds the address the ISP gave
    // The PPP daemon that holds the link, "" while none runs.
    std::string (*pppd_id)();
    // What the PPP daemon logs once its link is up.
    const char *pppd_up_line;
    // PPP daemon old went away since the timeline's event from: killed, as
    // the simulator's init reports, or no longer running, as the board shows.
    bool (*pppd_gone)(size_t from, const std::string &old);
    bool (*kill_pppd)(const std::string &id); // SIGKILL
    void (*cable)(bool plugged);              // the WAN cable
    bool (*force_redial)();                   // SIGUSR1 to wanwatch

    bool (*arm_wlantrack)(); // WlanTrack every 2 s until it updates
    upstream_ap (*upstream)();
    void (*move_ap)(int channel);
    bool (*client_connected)(); // the wireless client is associated
    // The router boots again with the upstream access point off, as after
    // a power cut that both share: on the board a power cut, after which
    // the world keeps the access point off at every boot until ap_on (a
    // flow that reboots after this one finds it off); on the simulator a
    // reboot.
    void (*reboot_ap_off)();
    void (*ap_on)();

    std::string (*store_value)(const std::string &name); // "" when unset
    bool (*store_set)(const std::string &name, const std::string &value);
    // The store holds the factory configuration, as far as it can be seen.
    bool (*store_at_factory)();

    // Press the reset button: briefly (a reboot), or held until the factory
    // restore starts; each waits for what buttond shows of it, if anything.
    void (*short_press)();
    void (*long_press)();

    // timerd's process, null where a reboot may give it the same id again.
    std::string (*timerd_id)();
    // The channel the access point comes up on at every boot, 0 when a
    // reboot leaves it where it was.
    int boot_channel;
};
