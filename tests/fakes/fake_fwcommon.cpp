// SPDX-License-Identifier: ISC
// Scripted firmware support library: results come from fake::state().
#include "fake_platform.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace fake {

// Calls that query the board write a log line and then return what a callback in fake::state()
// gives; logging first keeps anything the callback records after the call that caused it. The
// route, kill and timer commands have no callback and return 0. ether_etoa and wl_param do their
// real formatting and leave no log line.
wlan_cell_info cell(const char *bssid_text, const char *ssid, int channel)
{
    wlan_cell_info c{};
    unsigned b[6] = {};
    // The %x conversions need unsigned ints, so the octets are narrowed afterwards. Those that do
    // not parse stay 0: "02:1A" gives 02:1A:00:00:00:00.
    sscanf(bssid_text, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    for (int i = 0; i < 6; ++i)
        c.bssid[i] = static_cast<unsigned char>(b[i]);
    // A name too long for the field is cut so that its terminator still fits.
    snprintf(c.ssid, sizeof c.ssid, "%s", ssid);
    c.channel = channel;
    return c;
}

} // namespace fake

namespace {

using fake::record;

std::string text(const char *s)
{
    // Building a std::string from a null pointer is undefined, so null becomes visible text in the
    // log instead.
    return s ? s : "(null)";
}

} // namespace

extern "C" {

int get_wlan_sta_connstate(void)
{
    record("get_wlan_sta_connstate");
    return fake::state().wlan_sta_connstate();
}

int get_wlan_cell_info(wlan_cell_info *table, int count)
{
    record("get_wlan_cell_info " + std::to_string(count));
    return fake::state().wlan_cell_info_fn(table, count);
}

char *ether_etoa(const unsigned char *a, char *buf)
{
    snprintf(buf, ETHER_TEXT_SIZE, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return buf;
}

const char *wl_param(int unit, const char *param)
{
    // The buffer is shared by all calls: wl_param(0, "ssid") gives "wl0_ssid", and the next call
    // overwrites it, so a caller must copy a name it wants to keep.
    static char name[64];
    snprintf(name, sizeof name, "wl%d_%s", unit, param);
    return name;
}

int ipc_send_timerproc_def(int id, unsigned interval, unsigned flags, unsigned param, unsigned reserved)
{
    char call[96];
    snprintf(call, sizeof call, "ipc_send_timerproc_def %d %u %u %u %u", id, interval, flags, param, reserved);
    record(call);
    return 0;
}

int get_wan_link_state(void)
{
    record("get_wan_link_state");
    return fake::state().wan_link_state();
}

int check_wan_link(int unit)
{
    record("check_wan_link " + std::to_string(unit));
    return fake::state().wan_link(unit);
}

int is_route_exist(const char *ifname, const char *dest, const char *gateway, const char *netmask, int metric)
{
    record("is_route_exist " + text(ifname) + " " + text(dest) + " " + text(gateway) + " " + text(netmask) + " " +
           std::to_string(metric));
    // The callback sees only the interface and destination; gateway, netmask and metric can be
    // checked in the log alone.
    return fake::state().route_exists(ifname, dest);
}

int route_del(const char *ifname, int metric, const char *dest, const char *gateway, const char *netmask)
{
    // The metric is logged second, following this call's own argument order, while is_route_exist
    // takes it last.
    record("route_del " + text(ifname) + " " + std::to_string(metric) + " " + text(dest) + " " + text(gateway) +
           " " + text(netmask));
    return 0;
}

int pidof(const char *name)
{
    record(std::string("pidof ") + name);
    return fake::state().pid_of(name);
}

int killall(const char *name, int sig)
{
    record(std::string("killall ") + name + " " + fake::signal_name(sig));
    return 0;
}

int get_reset_button_state(void)
{
    record("get_reset_button_state");
    return fake::state().reset_button_state();
}

int check_action(void)
{
    record("check_action");
    return fake::state().action_check();
}

int _evalvfork(const char *const argv[], const char *output, int timeout)
{
    // Output and timeout are stored before the callback runs, so a scripted evalvfork can already
    // read them.
    fake::state().evalvfork_output = text(output);
    fake::state().evalvfork_timeout = timeout;
    std::string call = "_evalvfork";
    for (int i = 0; argv[i] != nullptr; ++i)
        call += std::string(" ") + argv[i];
    record(call);
    return fake::state().evalvfork(argv);
}

} // extern "C"
