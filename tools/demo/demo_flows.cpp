// SPDX-License-Identifier: ISC
#include "demo_flows.h"

#include "timeline.h"

namespace {

// Plays scripted router scenarios through the function table that demo_use sets, so demo_use has
// to come before any flow. A flow acts through that table, then uses step to wait for a router
// state or a log line. Where log lines matter, the timeline's size is taken before the action, so
// that earlier lines cannot satisfy the wait. After a failure later steps return without waiting,
// while direct calls through the table still run. A flow also needs flow_begin first, because step
// and check consult the result it creates.
const demo_ops *ops;

std::string named(const std::string &name, const std::string &id)
{
    return name + "[" + id + "]";
}

void logged(size_t from, const std::string &who, const std::string &text)
{
    // The search restarts at from each time the condition is evaluated, so a line noted before the
    // wait began still counts.
    step(who + ": " + text, [&] { return event_since(from, who, text); });
}

// The factory configuration names no access point yet: WlanTrack selects
// it first. It stops itself after an update, so it is armed again to follow
// the move.
void flow_wlantrack()
{
    ops->wait_booted(1);
    int first = ops->upstream().channel;
    track_to(first);
    // Channel 11 moves to 1 and any other channel to 11, so the target differs from the start: 6
    // gives 11, 11 gives 1.
    int channel = first == 11 ? 1 : 11;
    follow_ap(channel);
    succeed("the store followed the access point to channel " + std::to_string(channel));
}

void flow_wan_cable()
{
    std::string old = wan_steady();
    // After a failed wait old may be empty, and there would be no daemon whose end could be
    // recognised.
    if (!flow_passing())
        return;
    size_t from = timeline().size();
    ops->cable(false);
    step("wanwatch killing " + named("pppd", old), [&] { return ops->pppd_gone(from, old); });
    step("the WAN connection down", [] { return !ops->wan_up(); });
    check(ops->pppd_id().empty(), "a PPP daemon runs without a cable");
    // Taken afresh before the cable returns, so that redialled cannot accept a dial logged ahead
    // of this point.
    from = timeline().size();
    ops->cable(true);
    redialled(from, old);
    succeed("pppd killed while the cable was out, re-dialled once it was back");
}

void flow_pppd_crash()
{
    std::string old = wan_steady();
    if (!flow_passing())
        return;
    size_t from = timeline().size();
    note("demo", named("pppd", old) + " crashes");
    check(ops->kill_pppd(old), "no PPP daemon to kill");
    step("the WAN connection down", [] { return !ops->wan_up(); });
    redialled(from, old);
    succeed("the connection stayed down for the countdown and was re-dialled");
}

void flow_forced_redial()
{
    std::string old = wan_steady();
    if (!flow_passing())
        return;
    size_t from = timeline().size();
    check(ops->force_redial(), "cannot signal wanwatch");
    step("wanwatch killing " + named("pppd", old), [&] { return ops->pppd_gone(from, old); });
    redialled(from, old);
    succeed("an up connection was re-dialled on request");
}

void flow_short_press()
{
    // Where the world brings the access point up again at every boot, the
    // client follows it there first: after the reboot the stored access
    // point is where it is, and WlanTrack, which acts only when it moves,
    // does nothing. The join after the reboot is the init's.
    if (ops->boot_channel != 0)
        follow_ap(ops->boot_channel);
    // Counted before the press: with 1 boot seen so far, the flow waits for boot 1 to complete
    // and, after the press, for boot 2.
    int boot = ops->boots();
    ops->wait_booted(boot);
    std::string timerd = ops->timerd_id ? ops->timerd_id() : "";
    std::string channel = ops->store_value("apcli_channel");
    ops->short_press();
    ops->wait_booted(boot + 1);
    if (ops->timerd_id)
        check(ops->timerd_id() != timerd, "timerd was not restarted");
    check(ops->store_value("apcli_channel") == channel, "the configuration changed across the reboot");
    // The client joins the stored access point again at every boot.
    step("the wireless client associated again", ops->client_connected);
    wan_steady();
    succeed("rebooted, configuration kept, client associated and WAN up again");
}

void flow_long_press()
{
    int boot = ops->boots();
    ops->wait_booted(boot);
    // The marker makes the store differ from the defaults, so that finding it gone afterwards
    // shows a restore and not just a reboot.
    check(ops->store_set("demo_marker", "set-before-the-long-press"), "cannot set demo_marker");
    check(!ops->store_at_factory(), "the store holds the factory defaults already");
    ops->long_press();
    ops->wait_booted(boot + 1);
    check(ops->store_value("demo_marker").empty(), "demo_marker survived the factory restore");
    check(ops->store_at_factory(), "the store is not the factory defaults");
    succeed("factory configuration restored, rebooted");
}

// Longer than the join's tries and the init's deadline for its change: the
// client is left to the join's asks in the background, the last of which
// may have been made just before the access point came up.
constexpr double AP_LATE_S = 90;
constexpr double REJOIN_LONGEST_S = 300;

void flow_ap_late()
{
    int boot = ops->boots();
    ops->wait_booted(boot);
    // The factory configuration names no access point to join at the boot:
    // WlanTrack stores it first.
    upstream_ap ap = ops->upstream();
    if (ops->store_value("apselect") != ap.bssid || ops->store_value("apcli_channel") != std::to_string(ap.channel))
        track_to(ap.channel);
    if (!flow_passing())
        return;
    ops->reboot_ap_off();
    ops->wait_booted(boot + 1);
    if (!flow_passing())
        return;
    check(!ops->wait(ops->client_connected, AP_LATE_S), "the client associated with the access point off");
    ops->ap_on();
    step("the wireless client associated", ops->client_connected, REJOIN_LONGEST_S + ops->deadline);
    succeed("the access point came up 90 s after the boot; the client associated without a reboot");
}

} // namespace

const flow FLOW_WLANTRACK = {"wlantrack", "WlanTrack follows the upstream access point", flow_wlantrack};
const flow FLOW_WAN_CABLE = {"wan-cable", "the WAN cable is pulled and plugged back", flow_wan_cable};
const flow FLOW_PPPD_CRASH = {"pppd-crash", "the PPP daemon dies; the watchdog re-dials after its countdown",
                              flow_pppd_crash};
const flow FLOW_FORCED_REDIAL = {"forced-redial", "a forced re-dial by SIGUSR1 to wanwatch", flow_forced_redial};
const flow FLOW_SHORT_PRESS = {"short-press", "a short press of the reset button reboots", flow_short_press};
const flow FLOW_LONG_PRESS = {"long-press", "a long press restores the factory configuration and reboots",
                              flow_long_press};
const flow FLOW_AP_LATE = {"ap-late", "the access point off during the boot, on 90 s later: associated without a reboot",
                           flow_ap_late};

void demo_use(const demo_ops &o)
{
    ops = &o;
}

bool step(const std::string &what, const std::function<bool()> &cond, double seconds)
{
    if (!flow_passing())
        return false;
    // A seconds of 0 or less selects the deadline. fail returns false, so a timeout both records
    // the reason and makes step false.
    return ops->wait(cond, seconds > 0 ? seconds : ops->deadline) || fail("no sign of: " + what);
}

bool event_since(size_t from, const std::string &who, const std::string &text)
{
    return timeline_find(from, who, text) < timeline().size();
}

std::string wan_steady()
{
    step("the WAN connection up", [] { return ops->wan_up() && !ops->pppd_id().empty(); });
    return ops->pppd_id();
}

void redialled(size_t from, const std::string &old)
{
    // Both log searches start at from, so the relative order of the two lines is not checked.
    logged(from, "wanwatch", "wan_redial: starting pppd on ");
    logged(from, "pppd", ops->pppd_up_line);
    // An empty old differs from any non-empty id, so then any running daemon will do.
    step("the WAN connection up again", [&] {
        std::string now = ops->pppd_id();
        return ops->wan_up() && !now.empty() && now != old;
    });
}

void track_to(int channel)
{
    upstream_ap ap = ops->upstream();
    // Taken before arming, so an update logged while arm_wlantrack runs is still found.
    size_t from = timeline().size();
    check(ops->arm_wlantrack(), "cannot arm WlanTrack");
    std::string ch = std::to_string(channel);
    logged(from, "timerd",
           "WlanTrack update STA to apselect=[" + ap.bssid + "] ssid=[" + ap.ssid + "] channel=[" + ch + "]");
    logged(from, "init", "apselect");
    step("the wireless client joined", ops->client_connected);
    std::string selected = ops->store_value("apselect");
    check(selected == ap.bssid, "apselect is " + selected);
    check(ops->store_value("apcli_channel") == ch && ops->store_value("wl0_channel") == ch,
          "the store does not hold channel " + ch);
    check(ops->store_value("action_service") == "apselect", "action_service is not apselect");
}

void follow_ap(int channel)
{
    ops->move_ap(channel);
    // Without this wait the old association could satisfy track_to's client_connected step before
    // the client has moved.
    step("the wireless client losing the access point", [] { return !ops->client_connected(); });
    track_to(channel);
}
