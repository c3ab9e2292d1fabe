// SPDX-License-Identifier: ISC
#include "demo.h"

#include "board.h"
#include "firmware.h"
#include "flows.h"
#include "event_loop.h"
#include "procs.h"
#include "store.h"
#include "timeline.h"

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Generous: machines are shared, and under qemu every program is slower.
constexpr double DEADLINE = 90.0;
constexpr char TIMERD_SOCKET[] = "/tmp/ipc_timerproc";

bool step(const std::string &what, const std::function<bool()> &cond)
{
    if (!flow_passing())
        return false;
    return wait_for(cond, DEADLINE) || fail("no sign of: " + what);
}

bool event_since(size_t from, const std::string &who, const std::string &text)
{
    return timeline_find(from, who, text) < timeline().size();
}

// Signals one process of the router. A pid of 0 or less names a process
// group or every process, which reaches out of the sandbox: never sent.
bool send_signal(pid_t pid, int sig)
{
    return pid > 1 && kill(pid, sig) == 0;
}

std::string named(const std::string &name, pid_t pid)
{
    return name + "[" + std::to_string(pid) + "]";
}

bool booted(int n)
{
    return boots() >= n && access(TIMERD_SOCKET, F_OK) == 0 && daemon_pid("buttond") != 0;
}

// Waits for the WAN connection; returns the PPP daemon that holds it.
pid_t wan_steady()
{
    step("the WAN connection up", [] { return wan_connection_up() && ppp_daemon_pid() != 0; });
    return ppp_daemon_pid();
}

// After pppd old went away: a new one brings the connection back.
void redialled(size_t from, pid_t old)
{
    step("wanwatch re-dialling", [&] { return event_since(from, "wanwatch", "wan_redial: starting pppd on "); });
    step("pppd bringing up ppp0", [&] { return event_since(from, "pppd", "ppp0 up"); });
    step("the WAN connection up again", [&] {
        pid_t now = ppp_daemon_pid();
        return wan_connection_up() && now != 0 && now != old;
    });
}

// Arms WlanTrack and waits until it has moved the client to the access
// point on channel, through the store and init.
void track_to(const access_point &ap, int channel)
{
    std::vector<std::string> arm{"timerctl", "11", "--interval", "2", "--fork", "--repeat"};
    size_t from = timeline().size();
    note("demo", "arm WlanTrack: " + join_args(arm));
    std::string out;
    check(run(arm, &out) == 0, "timerctl failed: " + out);
    std::string update = "WlanTrack update STA to apselect=[" + ap.bssid + "] ssid=[" + ap.ssid + "] channel=[" +
                         std::to_string(channel) + "]";
    step("WlanTrack's update in the syslog", [&] { return event_since(from, "timerd", update); });
    step("init applying apselect", [&] { return event_since(from, "init", "apply apselect"); });
    step("the wireless client joined", [] { return board_client_connected(); });
    std::string ch = std::to_string(channel);
    check(store_value("apselect") == ap.bssid, "apselect is " + store_value("apselect"));
    check(store_value("apcli_channel") == ch && store_value("wl0_channel") == ch,
          "the store does not hold channel " + ch);
    check(store_value("action_service") == "apselect", "action_service is not apselect");
}

// The factory configuration names no access point yet: WlanTrack selects
// it first. It stops itself after an update, so it is armed again to follow
// the move.
void flow_wlantrack()
{
    step("the router booted", [] { return booted(1); });
    access_point ap = board_upstream();
    track_to(ap, ap.channel);
    int channel = ap.channel == 11 ? 1 : 11;
    board_move_ap(channel);
    step("the wireless client losing the access point", [] { return !board_client_connected(); });
    track_to(ap, channel);
    succeed("the store followed the access point to channel " + std::to_string(channel));
}

void flow_wan_cable()
{
    pid_t old = wan_steady();
    if (!flow_passing())
        return;
    size_t from = timeline().size();
    board_cable(false);
    step("wanwatch killing " + named("pppd", old),
         [&] { return event_since(from, "init", named("pppd", old) + " killed by SIGKILL"); });
    step("the WAN connection down", [] { return !wan_connection_up(); });
    check(ppp_daemon_pid() == 0, "a PPP daemon runs without a cable");
    from = timeline().size();
    board_cable(true);
    redialled(from, old);
    succeed("pppd killed while the cable was out, re-dialled once it was back");
}

void flow_pppd_crash()
{
    pid_t old = wan_steady();
    if (!flow_passing())
        return;
    size_t from = timeline().size();
    note("demo", named("pppd", old) + " crashes");
    check(send_signal(old, SIGKILL), "no PPP daemon to kill");
    step("the WAN connection down", [] { return !wan_connection_up(); });
    redialled(from, old);
    succeed("the connection stayed down for the countdown and was re-dialled");
}

void flow_forced_redial()
{
    pid_t old = wan_steady();
    if (!flow_passing())
        return;
    pid_t watchdog = daemon_pid("wanwatch");
    size_t from = timeline().size();
    note("demo", "SIGUSR1 to " + named("wanwatch", watchdog) + ": re-dial now");
    check(send_signal(watchdog, SIGUSR1), "cannot signal wanwatch");
    step("wanwatch killing " + named("pppd", old),
         [&] { return event_since(from, "init", named("pppd", old) + " killed by SIGKILL"); });
    redialled(from, old);
    succeed("an up connection was re-dialled on request");
}

void flow_short_press()
{
    int boot = boots();
    step("the router booted", [&] { return booted(boot); });
    pid_t timerd = daemon_pid("timerd");
    std::string channel = store_value("apcli_channel");
    size_t from = timeline().size();
    // Long enough for buttond to see it at one of its 500 ms polls even on a
    // loaded machine, well short of the 4.1 s of a long press.
    note("demo", "a short press of the reset button");
    board_hold_button(2.0);
    step("buttond announcing the reboot", [&] { return event_since(from, "buttond", "Reboot"); });
    step("the reboot", [&] { return booted(boot + 1); });
    check(daemon_pid("timerd") != timerd, "timerd was not restarted");
    check(store_value("apcli_channel") == channel, "the configuration changed across the reboot");
    succeed("rebooted, configuration kept");
}

void flow_long_press()
{
    int boot = boots();
    step("the router booted", [&] { return booted(boot); });
    check(store_set("demo_marker", "set before the long press") == 0, "cannot set demo_marker");
    check(store_show() != factory_store(), "the store holds the factory defaults already");
    size_t from = timeline().size();
    note("demo", "the reset button held until the factory restore starts");
    board_hold_button(DEADLINE, "Restore to factory default.");
    step("buttond announcing the factory restore",
         [&] { return event_since(from, "buttond", "Restore to factory default."); });
    step("the reboot", [&] { return booted(boot + 1); });
    check(store_show() == factory_store(), "the store is not the factory defaults");
    succeed("factory configuration restored, rebooted");
}

constexpr flow FLOWS[] = {
    {"wlantrack", "WlanTrack follows the upstream access point", flow_wlantrack},
    {"wan-cable", "the WAN cable is pulled and plugged back", flow_wan_cable},
    {"pppd-crash", "the PPP daemon dies; the watchdog re-dials after its countdown", flow_pppd_crash},
    {"forced-redial", "a forced re-dial by SIGUSR1 to wanwatch", flow_forced_redial},
    {"short-press", "a short press of the reset button reboots", flow_short_press},
    {"long-press", "a long press restores the factory configuration and reboots", flow_long_press},
};

} // namespace

int run_demo()
{
    for (const flow &f : FLOWS) {
        flow_begin(f);
        f.play();
        if (quit_requested())
            fail("switched off");
        flow_end();
        if (quit_requested())
            break;
    }
    return flow_summary();
}
