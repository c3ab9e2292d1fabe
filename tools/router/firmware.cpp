// SPDX-License-Identifier: ISC
#include "firmware.h"

#include "world.h"
#include "daemons.h"
#include "event_loop.h"
#include "init_core.h"
#include "proc_list.h"
#include "store.h"
#include "timeline.h"

#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Long enough for the stand-in pppd to end its link.
constexpr int GRACE_MS = 3000;
constexpr double POWER_OFF_DEADLINE = 30.0;

struct simulation {
    router_settings settings;
    std::string factory;
    init_core core;
};

simulation sim;

// The wireless client is told to join the access point the store names.
void configure_client()
{
    std::string bssid = store_value("apselect");
    int channel = atoi(store_value("apcli_channel").c_str());
    note("init", "wireless client: join \"" + store_value("apcli_ssid") + "\" " + bssid + " on channel " +
                     std::to_string(channel));
    world_client_join(bssid, channel);
}

int board_power_on(init_core *)
{
    note("init", "power on: the configuration store gets the factory defaults");
    if (store_restore() < 0)
        return -1;
    sim.factory = store_show();
    // The access point to follow is where the factory configuration says.
    return world_create(store_value("wan_hwname"), store_value("apcli_ssid"),
                        atoi(store_value("apcli_channel").c_str()));
}

pid_t board_bring_up(init_core *)
{
    configure_client();
    return 0;
}

// The WAN is dialled at boot; after that the watchdog keeps it up. The
// PPP daemon stays, so the boot does not wait for it.
pid_t board_start_link(init_core *core)
{
    // The WAN port as the PPPoE plug-in's device word, as the firmware's
    // re-dial names it.
    std::string device = "nic-" + store_value("wan_hwname");
    const char *const argv[] = {sim.settings.pppd.c_str(), device.c_str(), nullptr};
    init_start(core, argv);
    return 0;
}

// The firmware root's declarations, as the device reads its own.
void board_declare(init_core *core)
{
    init_read_services(core, (sim.settings.root + "/etc/services.d").c_str());
}

pid_t board_start(init_core *, const char *name, const char *const argv[])
{
    return start_program(name, argv);
}

// --countdown stands for the stored value of wanwatch's countdown.
void board_read_store(init_core *, const char *name, char *buf, size_t size)
{
    bool countdown = strcmp(name, "wanwatch_countdown") == 0 && !sim.settings.countdown.empty();
    snprintf(buf, size, "%s", countdown ? sim.settings.countdown.c_str() : store_value(name).c_str());
}

pid_t board_apply(init_core *, const char *action)
{
    if (strcmp(action, "apselect") != 0)
        return -1;
    configure_client();
    return 0;
}

// The board keeps its state over a reboot; the stopped programs' last
// output comes before the next boot.
void board_reboot(init_core *)
{
    drain_watched();
}

void board_note(init_core *, const char *text)
{
    note("init", text);
}

void board_signalled(init_core *, int)
{
    request_quit();
}

const init_board SIMULATED_BOARD = {
    .ctx = nullptr,
    .power_on = board_power_on,
    .bring_up = board_bring_up,
    .declare = board_declare, // none is early: fwrouter serves /dev/log itself
    .start_link = board_start_link,
    .start = board_start,
    .start_console = nullptr,
    .read_store = board_read_store,
    .apply = board_apply,
    .reboot = board_reboot,
    .halt = nullptr,
    .note = board_note,
    .signalled = board_signalled,
    .grace_ms = GRACE_MS,
    .boot_action = nullptr, // the bring-up joins already
    .watchdog = nullptr,
    .status_file = nullptr,
};

} // namespace

int firmware_setup(const router_settings &settings)
{
    sim.settings = settings;
    return init_setup(&sim.core, &SIMULATED_BOARD);
}

init_core *firmware_init()
{
    return &sim.core;
}

int power_on()
{
    return init_power_on(&sim.core);
}

void power_off()
{
    init_power_off(&sim.core);
    double deadline = timeline_now() + POWER_OFF_DEADLINE;
    while (sim.core.state != INIT_HALTED && timeline_now() < deadline)
        pump(0.1);
    drain_watched();
}

int boots()
{
    return sim.core.boots;
}

const std::string &factory_store()
{
    return sim.factory;
}

bool wan_connection_up()
{
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    ifreq ifr {};
    strcpy(ifr.ifr_name, "ppp0");
    bool up = ioctl(sock, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags & IFF_UP) != 0;
    up = up && ioctl(sock, SIOCGIFADDR, &ifr) == 0 && ifr.ifr_addr.sa_family == AF_INET;
    close(sock);
    return up;
}

pid_t daemon_pid(const std::string &name)
{
    std::vector<pid_t> pids = proclist::live_pids_named(name);
    return pids.empty() ? 0 : *std::min_element(pids.begin(), pids.end());
}

pid_t ppp_daemon_pid()
{
    std::vector<pid_t> pids = proclist::live_pids_named("pppd");
    return pids.empty() ? 0 : *std::max_element(pids.begin(), pids.end());
}
