// SPDX-License-Identifier: ISC
#include "demo.h"

#include "console.h"
#include "demo_flows.h"
#include "timeline.h"
#include "vm.h"

#include <functional>
#include <string>

namespace {

// Generous: the board is emulated, and the machine may be busy.
constexpr double DEADLINE = 120.0;
constexpr char ISP_USER[] = "router";
constexpr char ISP_PASSWORD[] = "isp-secret";
constexpr char ISP_ADDR[] = "198.51.100.1";
constexpr char AP_BSSID[] = "02:1A:2B:3C:4D:5E";
constexpr char AP_SSID[] = "UplinkNet";
// The board's world brings its access point up on this channel at every
// boot.
constexpr int AP_BOOT_CHANNEL = 1;

// Runs a console command as a step of the flow.
std::string command(const std::string &line)
{
    std::string out;
    if (flow_passing() && console_run(line, &out) != 0)
        fail("\"" + line + "\" failed: " + out.substr(0, out.find('\n')));
    return out;
}

// The first line a command writes to its standard output, "" when it fails.
std::string answer(const std::string &line)
{
    std::string out;
    if (console_run("{ " + line + "; } 2>/dev/null", &out) != 0)
        return "";
    return out.substr(0, out.find('\n'));
}

bool board_wait(const std::function<bool()> &cond, double seconds)
{
    double deadline = timeline_now() + seconds;
    while (!cond()) {
        if (timeline_now() >= deadline)
            return false;
        console_idle(0.5);
    }
    return true;
}

void board_wait_booted(int n)
{
    step("boot " + std::to_string(n), [n] { return console_boots() >= n; }, BOOT_DEADLINE);
    step("the console after boot " + std::to_string(n), [] { return console_ready(5); }, BOOT_DEADLINE);
    step("the daemons running", [] { return answer("pidof timerd wanwatch buttond | wc -w") == "3"; });
}

// The router's PPP daemon by its exact process name, as wanwatch finds it
// (busybox's pidof would match the ISP's sessions too).
std::string pppd_pid()
{
    return answer("grep -lx pppd /proc/[0-9]*/comm | cut -d/ -f3");
}

// The address the ISP gave the router's end of ppp0, "" while it has none.
std::string wan_addr()
{
    return answer(std::string("ip -4 addr show ppp0 | sed -n 's/.*inet \\([0-9.]*\\) peer ") + ISP_ADDR +
                  "\\/.*/\\1/p'");
}

bool wan_up()
{
    return !wan_addr().empty();
}

// The init does not report on the board's console how its children end:
// the old daemon no longer runs.
bool board_pppd_gone(size_t, const std::string &old)
{
    return pppd_pid() != old;
}

bool board_kill_pppd(const std::string &)
{
    command("pppd kill");
    return flow_passing();
}

void board_cable(bool plugged)
{
    command(plugged ? "wan up" : "wan down");
}

bool board_force_redial()
{
    note("demo", "SIGUSR1 to wanwatch: re-dial now");
    command("wan redial");
    return flow_passing();
}

bool board_arm_wlantrack()
{
    note("demo", "arm WlanTrack: arm 2");
    command("arm 2");
    return flow_passing();
}

// Where the access point is: where the world brought it up at the last
// boot, until the demo moved it.
struct ap_place {
    int boot;
    int channel;
};
ap_place ap;

upstream_ap board_upstream()
{
    if (ap.boot != console_boots())
        ap = ap_place{console_boots(), AP_BOOT_CHANNEL};
    return upstream_ap{AP_SSID, AP_BSSID, ap.channel};
}

void board_move_ap(int channel)
{
    board_upstream();
    note("demo", "the access point moves to channel " + std::to_string(channel));
    command("ap channel " + std::to_string(channel));
    ap.channel = channel;
}

const vm_config *board_vm;

// qemu's reset keeps the kernel's command line, where the world reads it.
void board_reboot_ap_off()
{
    note("demo", "a power cut, the access point's too: it stays off as the board boots again");
    vm_kill();
    vm_config vm = *board_vm;
    vm.world_args = "world_ap=off";
    if (vm_start(vm) < 0)
        fail("qemu-system-mips cannot be started again");
}

void board_ap_on()
{
    note("demo", "the access point switched on");
    command("ap on");
}

bool client_connected()
{
    return answer("iw dev wlan1 link").rfind("Connected to ", 0) == 0;
}

std::string store_value(const std::string &name)
{
    return answer("nvram get " + name);
}

// Values are single shell words.
bool store_set(const std::string &name, const std::string &value)
{
    command("nvram set " + name + "=" + value);
    return flow_passing();
}

// The factory configuration holds no ISP account, and the demo's marker
// is no factory default.
bool store_at_factory()
{
    return store_value("pppoe_username").empty() && store_value("demo_marker").empty();
}

void board_short_press()
{
    note("demo", "a short press of the reset button");
    // The reboot starts as the button is released: the shell may be
    // stopped before it answers.
    console_run("press 2", nullptr, 10);
}

void board_long_press()
{
    note("demo", "the reset button held until the factory restore");
    // The board reboots while the button is still held: no answer comes.
    console_run("hold 6", nullptr, 10);
}

const demo_ops BOARD = {
    .deadline = DEADLINE,
    .wait = board_wait,
    .boots = console_boots,
    .wait_booted = board_wait_booted,
    .wan_up = wan_up,
    .pppd_id = pppd_pid,
    .pppd_up_line = "remote IP address 198.51.100.1",
    .pppd_gone = board_pppd_gone,
    .kill_pppd = board_kill_pppd,
    .cable = board_cable,
    .force_redial = board_force_redial,
    .arm_wlantrack = board_arm_wlantrack,
    .upstream = board_upstream,
    .move_ap = board_move_ap,
    .client_connected = client_connected,
    .reboot_ap_off = board_reboot_ap_off,
    .ap_on = board_ap_on,
    .store_value = store_value,
    .store_set = store_set,
    .store_at_factory = store_at_factory,
    .short_press = board_short_press,
    .long_press = board_long_press,
    // A real reboot may give timerd the pid it had.
    .timerd_id = nullptr,
    .boot_channel = AP_BOOT_CHANNEL,
};

void flow_pppoe()
{
    board_wait_booted(1);
    size_t from = timeline().size();
    note("demo", "the ISP account goes into the store; re-dial");
    command(std::string("nvram set pppoe_username=") + ISP_USER + " set pppoe_passwd=" + ISP_PASSWORD);
    command("wan redial");
    redialled(from, "");
    succeed("ppp0 up with " + wan_addr() + " from the ISP's PPPoE server");
}

void flow_clock()
{
    std::string date = answer("date -u +%Y-%m-%d");
    check(date == "1976-11-30", "the clock says " + date);
    succeed("timerd set the board's clock to " + date);
}

// The status file's line of a service, "" when it has none.
std::string service_status(const std::string &name)
{
    return answer("grep '^" + name + " ' /run/services");
}

// The world declares a service the firmware does not have: process 1
// supervises it like its own, and its status file says so.
void flow_services()
{
    std::string first = answer("pidof heartbeat");
    check(!first.empty(), "the world's heartbeat service is not running");
    check(service_status("heartbeat") == "heartbeat state=running pid=" + first + " ends=0 given_up=no",
          "its status is \"" + service_status("heartbeat") + "\"");
    note("demo", "kill -9 heartbeat[" + first + "]");
    command("kill -9 " + first);
    std::string again;
    step("heartbeat started again", [&] {
        again = answer("pidof heartbeat");
        return !again.empty() && again != first;
    });
    check(service_status("heartbeat") == "heartbeat state=running pid=" + again + " ends=1 given_up=no",
          "its status is \"" + service_status("heartbeat") + "\"");
    std::string status = command("cat /run/services");
    for (const char *name : {"syslogd", "timerd", "wanwatch", "buttond"})
        check(service_status(name).find(" state=running ") != std::string::npos,
              std::string(name) + "'s status is \"" + service_status(name) + "\"");
    note("demo", "cat /run/services");
    for (size_t at = 0, end; (end = status.find('\n', at)) != std::string::npos; at = end + 1)
        note("demo", "  " + status.substr(at, end - at));
    succeed("heartbeat[" + first + "] killed, started again as heartbeat[" + again + "]; /run/services has the five");
}

// The last second a signed 32-bit time_t holds: 2038-01-19T03:14:07Z.
constexpr long long TIME32_END = 2147483647;

// The board's clock as seconds since 1970 (UTC), -1 when unreadable.
long long board_time()
{
    std::string s = answer("date -u +%s");
    return s.empty() || s.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stoll(s);
}

// The board runs on past the end of a 32-bit time_t: the access point is
// followed, the WAN re-dialled, the store committed, the syslog stamped
// with the right time.
void flow_y2038()
{
    std::string old = wan_steady();
    note("demo", "the clock set to 2038-01-19T03:10:00Z, left to run past 03:14:07");
    command("date -u -s '2038-01-19 03:10:00'");
    // Four minutes and more of emulated time: a deadline of its own.
    step("the clock past 2038-01-19T03:14:07Z", [] { return board_time() > TIME32_END; }, 600);
    size_t from = timeline().size();
    command("wan redial");
    redialled(from, old);
    std::string stamp = answer("logread | grep -F 'wan_redial: starting pppd' | tail -n 1 | cut -c1-15");
    check(stamp.rfind("Jan 19 03:", 0) == 0 && stamp.substr(10) >= "14:08",
          "the re-dial's syslog line is stamped \"" + stamp + "\"");
    follow_ap(6);
    store_set("demo_2038", "past-the-rollover");
    check(store_value("demo_2038") == "past-the-rollover", "the commit after the rollover did not hold");
    std::string date = answer("date -u '+%Y-%m-%dT%H:%M:%SZ'");
    succeed("at " + date + " WlanTrack followed the access point, wanwatch re-dialled, the store committed");
}

// The contract tests of the board calls on the live air and button, when
// the image carries them (tools/board/run --live-test).
void flow_contract()
{
    std::string out;
    int rc = console_run("/usr/share/world/live-test --gtest_color=no", &out, 600);
    check(rc == 0, "live-test exited with " + std::to_string(rc));
    size_t passed = out.find("[  PASSED  ]");
    succeed(passed != std::string::npos ? out.substr(passed, out.find('\n', passed) - passed)
                                        : "the board calls' contract holds");
}

constexpr flow PPPOE = {"pppoe", "the ISP account is entered and PPPoE brings the WAN up", flow_pppoe};
constexpr flow CLOCK = {"clock", "timerd set the board's clock", flow_clock};
constexpr flow SERVICES = {"services", "a service the world declares is supervised, and its status readable",
                           flow_services};
constexpr flow Y2038 = {"y2038", "the clock runs past 2038-01-19T03:14:07Z, the end of a 32-bit time_t", flow_y2038};
constexpr flow CONTRACT = {"contract", "the board calls' contract tests on the live air and button", flow_contract};

constexpr const flow *FLOWS[] = {
    &PPPOE,           &CLOCK, &SERVICES, &FLOW_WLANTRACK,   &FLOW_WAN_CABLE,  &FLOW_PPPD_CRASH,
    &FLOW_FORCED_REDIAL, &Y2038, &FLOW_SHORT_PRESS, &FLOW_LONG_PRESS, &FLOW_AP_LATE, &CONTRACT,
};

bool has_live_test()
{
    return console_run("test -x /usr/libexec/world/fwcommon_live_board_test") == 0;
}

} // namespace

int run_demo(const vm_config &vm)
{
    board_vm = &vm;
    demo_use(BOARD);
    for (const flow *f : FLOWS) {
        if (f == &CONTRACT && !has_live_test())
            continue;
        flow_begin(*f);
        f->play();
        flow_end();
    }
    return flow_summary();
}
