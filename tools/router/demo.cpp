// SPDX-License-Identifier: ISC
#include "demo.h"

#include "demo_flows.h"
#include "event_loop.h"
#include "firmware.h"
#include "procs.h"
#include "store.h"
#include "timeline.h"
#include "world.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Generous: machines are shared, and under qemu every program is slower.
constexpr double DEADLINE = 90.0;
constexpr char TIMERD_SOCKET[] = "/tmp/ipc_timerproc";

// Signals one process of the router. A pid of 0 or less names a process
// group or every process, which reaches out of the sandbox: never sent.
bool send_signal(pid_t pid, int sig)
{
    return pid > 1 && kill(pid, sig) == 0;
}

std::string id(pid_t pid)
{
    return pid != 0 ? std::to_string(pid) : "";
}

std::string named(const std::string &name, pid_t pid)
{
    return name + "[" + std::to_string(pid) + "]";
}

void sim_wait_booted(int n)
{
    step("boot " + std::to_string(n), [n] {
        return boots() >= n && access(TIMERD_SOCKET, F_OK) == 0 && daemon_pid("buttond") != 0;
    });
}

std::string sim_pppd_id()
{
    return id(ppp_daemon_pid());
}

// The init reports how each of its children ended.
bool sim_pppd_gone(size_t from, const std::string &old)
{
    return event_since(from, "init", "pppd[" + old + "] killed by SIGKILL");
}

bool sim_kill_pppd(const std::string &pppd)
{
    return send_signal(atoi(pppd.c_str()), SIGKILL);
}

void sim_cable(bool plugged)
{
    world_cable(plugged);
}

bool sim_force_redial()
{
    pid_t watchdog = daemon_pid("wanwatch");
    note("demo", "SIGUSR1 to " + named("wanwatch", watchdog) + ": re-dial now");
    return send_signal(watchdog, SIGUSR1);
}

bool sim_arm_wlantrack()
{
    std::vector<std::string> arm{"timerctl", "11", "--interval", "2", "--fork", "--repeat"};
    note("demo", "arm WlanTrack: " + join_args(arm));
    std::string out;
    return run(arm, &out) == 0 || fail("timerctl failed: " + out);
}

upstream_ap sim_upstream()
{
    const access_point &ap = world_upstream();
    return upstream_ap{ap.ssid, ap.bssid, ap.channel};
}

bool sim_store_set(const std::string &name, const std::string &value)
{
    return store_set(name, value) == 0;
}

bool sim_store_at_factory()
{
    return store_show() == factory_store();
}

void sim_short_press()
{
    size_t from = timeline().size();
    // Long enough for buttond to see it at one of its 500 ms polls even on a
    // loaded machine, well short of the 4.1 s of a long press.
    note("demo", "a short press of the reset button");
    world_hold_button(2.0);
    step("buttond announcing the reboot", [&] { return event_since(from, "buttond", "Reboot"); });
}

void sim_long_press()
{
    size_t from = timeline().size();
    note("demo", "the reset button held until the factory restore starts");
    world_hold_button(DEADLINE, "Restore to factory default.");
    step("buttond announcing the factory restore",
         [&] { return event_since(from, "buttond", "Restore to factory default."); });
}

// The simulator's world keeps its state over the reboot.
void sim_reboot_ap_off()
{
    world_ap_on_air(false);
    sim_short_press();
}

void sim_ap_on()
{
    world_ap_on_air(true);
}

std::string sim_timerd_id()
{
    return id(daemon_pid("timerd"));
}

const demo_ops SIMULATOR = {
    .deadline = DEADLINE,
    .wait = wait_for,
    .boots = boots,
    .wait_booted = sim_wait_booted,
    .wan_up = wan_connection_up,
    .pppd_id = sim_pppd_id,
    .pppd_up_line = "ppp0 up",
    .pppd_gone = sim_pppd_gone,
    .kill_pppd = sim_kill_pppd,
    .cable = sim_cable,
    .force_redial = sim_force_redial,
    .arm_wlantrack = sim_arm_wlantrack,
    .upstream = sim_upstream,
    .move_ap = world_move_ap,
    .client_connected = world_client_connected,
    .reboot_ap_off = sim_reboot_ap_off,
    .ap_on = sim_ap_on,
    .store_value = store_value,
    .store_set = sim_store_set,
    .store_at_factory = sim_store_at_factory,
    .short_press = sim_short_press,
    .long_press = sim_long_press,
    .timerd_id = sim_timerd_id,
    .boot_channel = 0,
};

constexpr const flow *FLOWS[] = {
    &FLOW_WLANTRACK, &FLOW_WAN_CABLE, &FLOW_PPPD_CRASH, &FLOW_FORCED_REDIAL, &FLOW_SHORT_PRESS, &FLOW_LONG_PRESS,
    &FLOW_AP_LATE,
};

} // namespace

void run_demo()
{
    demo_use(SIMULATOR);
    for (const flow *f : FLOWS) {
        flow_begin(*f);
        f->play();
        if (quit_requested())
            fail("switched off");
        flow_end();
        if (quit_requested())
            break;
    }
}
