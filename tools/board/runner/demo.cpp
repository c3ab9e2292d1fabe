// SPDX-License-Identifier: ISC
#include "demo.h"

#include "console.h"
#include "flows.h"
#include "timeline.h"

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

// Runs a console command as a step of the flow.
std::string command(const std::string &line)
{
    std::string out;
    if (flow_passing() && console_run(line, &out) != 0)
        fail("\"" + line + "\" failed: " + out.substr(0, out.find('\n')));
    return out;
}

void step(const std::string &what, const std::function<bool()> &cond, double seconds = DEADLINE)
{
    if (!flow_passing())
        return;
    double deadline = timeline_now() + seconds;
    while (!cond()) {
        if (timeline_now() >= deadline)
            return (void)fail("no sign of: " + what);
        console_idle(0.5);
    }
}

bool event_since(size_t from, const std::string &who, const std::string &text)
{
    return timeline_find(from, who, text) < timeline().size();
}

void logged(size_t from, const std::string &who, const std::string &text)
{
    step(who + ": " + text, [&] { return event_since(from, who, text); });
}

// The first line a command writes to its standard output, "" when it fails.
std::string answer(const std::string &line)
{
    std::string out;
    if (console_run("{ " + line + "; } 2>/dev/null", &out) != 0)
        return "";
    return out.substr(0, out.find('\n'));
}

std::string store_value(const std::string &name)
{
    return answer("nvram get " + name);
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

void booted(int n)
{
    step("boot " + std::to_string(n), [n] { return console_boots() >= n; }, BOOT_DEADLINE);
    step("the console after boot " + std::to_string(n), [] { return console_ready(5); }, BOOT_DEADLINE);
    step("the daemons running", [] { return answer("pidof timerd wanwatch buttond | wc -w") == "3"; });
}

// Waits for the WAN connection; returns the PPP daemon that holds it.
std::string wan_steady()
{
    step("the WAN connection up", [] { return wan_up() && !pppd_pid().empty(); });
    return pppd_pid();
}

void redialled(size_t from, const std::string &old)
{
    logged(from, "wanwatch", "wan_redial: starting pppd on wan0");
    logged(from, "pppd", std::string("remote IP address ") + ISP_ADDR);
    step("the WAN connection up again", [&] {
        std::string now = pppd_pid();
        return wan_up() && !now.empty() && now != old;
    });
}

bool client_connected()
{
    return answer("iw dev wlan1 link").rfind("Connected to ", 0) == 0;
}

void track_to(int channel)
{
    size_t from = timeline().size();
    note("demo", "arm WlanTrack: arm 2");
    command("arm 2");
    std::string ch = std::to_string(channel);
    logged(from, "timerd",
           std::string("WlanTrack update STA to apselect=[") + AP_BSSID + "] ssid=[" + AP_SSID + "] channel=[" + ch +
               "]");
    logged(from, "init", "apselect");
    step("the wireless client joined", client_connected);
    check(store_value("apselect") == AP_BSSID, "apselect is " + store_value("apselect"));
    check(store_value("apcli_channel") == ch && store_value("wl0_channel") == ch,
          "the store does not hold channel " + ch);
}

void flow_pppoe()
{
    booted(1);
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

void flow_wlantrack()
{
    track_to(1);
    note("demo", "the access point moves to channel 11");
    command("ap channel 11");
    step("the wireless client losing the access point", [] { return !client_connected(); });
    track_to(11);
    succeed("the store followed the access point to channel 11");
}

void flow_wan_cable()
{
    std::string old = wan_steady();
    command("wan down");
    step("wanwatch killing pppd", [] { return pppd_pid().empty(); });
    step("the WAN connection down", [] { return !wan_up(); });
    size_t from = timeline().size();
    command("wan up");
    redialled(from, old);
    succeed("pppd killed while the cable was out, re-dialled once it was back");
}

void flow_pppd_crash()
{
    std::string old = wan_steady();
    size_t from = timeline().size();
    note("demo", "pppd[" + old + "] crashes");
    command("pppd kill");
    step("the WAN connection down", [] { return !wan_up(); });
    redialled(from, old);
    succeed("the connection stayed down for the countdown and was re-dialled");
}

void flow_forced_redial()
{
    std::string old = wan_steady();
    size_t from = timeline().size();
    note("demo", "SIGUSR1 to wanwatch: re-dial now");
    command("wan redial");
    redialled(from, old);
    succeed("an up connection was re-dialled on request");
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
    note("demo", "the access point moves to channel 6");
    command("ap channel 6");
    step("the wireless client losing the access point", [] { return !client_connected(); });
    track_to(6);
    command("nvram set demo_2038=past-the-rollover");
    check(store_value("demo_2038") == "past-the-rollover", "the commit after the rollover did not hold");
    std::string date = answer("date -u '+%Y-%m-%dT%H:%M:%SZ'");
    succeed("at " + date + " WlanTrack followed the access point, wanwatch re-dialled, the store committed");
}

void flow_short_press()
{
    // The board's world brings its access point up on channel 1 at every
    // boot: the client follows it there first, so that after the reboot
    // the stored access point is where it was and WlanTrack, which acts
    // only when it moves, does nothing. The join after the reboot is the
    // init's.
    command("ap channel 1");
    step("the wireless client losing the access point", [] { return !client_connected(); });
    track_to(1);
    int boot = console_boots();
    std::string channel = store_value("apcli_channel");
    note("demo", "a short press of the reset button");
    // The reboot starts as the button is released: the shell may be
    // stopped before it answers.
    console_run("press 2", nullptr, 10);
    booted(boot + 1);
    check(store_value("apcli_channel") == channel, "the configuration changed across the reboot");
    // The client joins the stored access point again at every boot.
    step("the wireless client associated again", client_connected);
    wan_steady();
    succeed("the board rebooted for real, configuration kept, client associated and WAN up again");
}

void flow_long_press()
{
    int boot = console_boots();
    command("nvram set demo_marker=set-before-the-long-press");
    note("demo", "the reset button held until the factory restore");
    // The board reboots while the button is still held: no answer comes.
    console_run("hold 6", nullptr, 10);
    booted(boot + 1);
    check(store_value("demo_marker").empty(), "demo_marker survived the factory restore");
    check(store_value("pppoe_username").empty(), "the ISP account survived the factory restore");
    succeed("factory configuration restored, rebooted");
}

// The contract tests of the board calls on the live air and button, when
// the image carries them (tools/board/run --live-test).
void flow_contract()
{
    std::string out;
    int rc = console_run("/usr/share/board/live-test --gtest_color=no", &out, 600);
    check(rc == 0, "live-test exited with " + std::to_string(rc));
    size_t passed = out.find("[  PASSED  ]");
    succeed(passed != std::string::npos ? out.substr(passed, out.find('\n', passed) - passed)
                                        : "the board calls' contract holds");
}

constexpr flow FLOWS[] = {
    {"pppoe", "the ISP account is entered and PPPoE brings the WAN up", flow_pppoe},
    {"clock", "timerd set the board's clock", flow_clock},
    {"wlantrack", "WlanTrack follows the upstream access point", flow_wlantrack},
    {"wan-cable", "the WAN cable is pulled and plugged back", flow_wan_cable},
    {"pppd-crash", "the PPP daemon dies; the watchdog re-dials after its countdown", flow_pppd_crash},
    {"forced-redial", "a forced re-dial by SIGUSR1 to wanwatch", flow_forced_redial},
    {"y2038", "the clock runs past 2038-01-19T03:14:07Z, the end of a 32-bit time_t", flow_y2038},
    {"short-press", "a short press of the reset button reboots", flow_short_press},
    {"long-press", "a long press restores the factory configuration and reboots", flow_long_press},
    {"contract", "the board calls' contract tests on the live air and button", flow_contract},
};

bool has_live_test()
{
    return console_run("test -x /usr/libexec/board/fwcommon_live_board_test") == 0;
}

} // namespace

int run_demo()
{
    for (const flow &f : FLOWS) {
        if (f.play == flow_contract && !has_live_test())
            continue;
        flow_begin(f);
        f.play();
        flow_end();
    }
    return flow_summary();
}
