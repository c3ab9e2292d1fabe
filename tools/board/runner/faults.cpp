// SPDX-License-Identifier: ISC
#include "faults.h"

#include "console.h"
#include "powercut.h"
#include "timeline.h"

#include <stdio.h>

#include <functional>
#include <string>

namespace {

// What the firmware promises, and what the emulation adds to it.
constexpr double RESTART_DELAY = 5.0;
constexpr double CHANGE_DEADLINE = 60.0;
constexpr double GRACE = 5.0;
constexpr double MARGIN = 15.0;
constexpr double WAIT = 120.0;
constexpr int CRASH_LOOP_KILLS = 6;
constexpr char GIVEN_UP[] = "timerd ended 5 times within 3600 s: given up";

struct tally {
    int injected = 0;
    int survived = 0;
    // Faults this harness could not bring about: its own failure, not the
    // firmware's.
    int not_injected = 0;
};

tally counts;

void outcome(const std::string &fault, bool ok, const std::string &detail)
{
    ++counts.injected;
    if (ok)
        ++counts.survived;
    printf("%s: %s: %s\n", fault.c_str(), ok ? "survived" : "NOT SURVIVED", detail.c_str());
    fflush(stdout);
}

void not_injected(const std::string &fault, const std::string &why)
{
    ++counts.not_injected;
    printf("%s: NOT INJECTED (a failure of the harness): %s\n", fault.c_str(), why.c_str());
    fflush(stdout);
}

bool wait_for(const std::function<bool()> &cond, double seconds)
{
    double deadline = timeline_now() + seconds;
    while (!cond()) {
        if (timeline_now() >= deadline || !vm_running())
            return false;
        console_idle(0.5);
    }
    return true;
}

// The first line a command prints, "" when it fails.
std::string first_line(const std::string &command)
{
    std::string out;
    if (console_run("{ " + command + "; } 2>/dev/null", &out) != 0)
        return "";
    return out.substr(0, out.find('\n'));
}

// When who said text after the event at from; -1 when it has not.
double said_at(size_t from, const std::string &who, const std::string &text)
{
    size_t at = timeline_find(from, who, text);
    return at < timeline().size() ? timeline()[at].at : -1;
}

int count_said(size_t from, const std::string &who, const std::string &text)
{
    int n = 0;
    for (size_t at = timeline_find(from, who, text); at < timeline().size(); at = timeline_find(at + 1, who, text))
        ++n;
    return n;
}

std::string seconds(double s)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

bool daemons_running()
{
    return first_line("pidof timerd wanwatch buttond syslogd | wc -w") == "4";
}

bool booted(int boots)
{
    return wait_for([boots] { return console_boots() >= boots; }, BOOT_DEADLINE) && console_ready(BOOT_DEADLINE) &&
           wait_for(daemons_running, WAIT);
}

// The router's PPP daemon by its exact process name (the ISP's sessions
// have names of their own).
std::string pppd_pid()
{
    return first_line("grep -lx pppd /proc/[0-9]*/comm | cut -d/ -f3");
}

// ppp0 has an address from a PPP daemon other than old_pppd.
bool wan_up_with(const std::string &old_pppd)
{
    std::string pppd = pppd_pid();
    return !pppd.empty() && pppd != old_pppd && !first_line("ip -4 addr show ppp0 | grep inet").empty();
}

// The ISP account in the store and the WAN dialled: the firmware at work.
bool wan_dialled()
{
    console_run("nvram set pppoe_username=router set pppoe_passwd=isp-secret; wan redial");
    return wait_for([] { return wan_up_with(""); }, WAIT);
}

// What each daemon is for, checked after its restart.
bool still_works(const std::string &name, std::string *detail)
{
    if (name == "syslogd") {
        // The new log daemon's buffer starts empty: a re-dial's lines reach it.
        console_run("wan redial");
        *detail = "a re-dial's messages logged";
        return wait_for([] { return console_run("logread | grep -q 'remote IP address'") == 0; }, WAIT);
    }
    if (name == "wanwatch") {
        std::string old = pppd_pid();
        console_run("wan down");
        bool killed = wait_for([] { return pppd_pid().empty(); }, WAIT);
        console_run("wan up");
        *detail = "a pulled cable re-dialled";
        return killed && wait_for([old] { return wan_up_with(old); }, WAIT);
    }
    if (name == "timerd") {
        std::string channel = first_line("nvram get apcli_channel") == "11" ? "1" : "11";
        console_run("arm 2; ap channel " + channel);
        *detail = "WlanTrack followed the access point to channel " + channel;
        return wait_for([channel] { return first_line("nvram get apcli_channel") == channel; }, WAIT);
    }
    int boots = console_boots();
    console_run("press 2");
    *detail = "a short press rebooted";
    return booted(boots + 1);
}

void kill_daemon(const std::string &name)
{
    std::string fault = "kill -9 " + name;
    std::string pid = first_line("pidof " + name);
    size_t from = timeline().size();
    double at = timeline_now();
    console_run("kill -9 " + pid);
    bool back = wait_for([&] { return said_at(from, "init", "started " + name + "[") >= 0; },
                         RESTART_DELAY + MARGIN) &&
                wait_for([&] {
                    std::string now = first_line("pidof " + name);
                    return !now.empty() && now != pid;
                }, WAIT);
    if (!back || pid.empty())
        return outcome(fault, false, "not running again within " + seconds(RESTART_DELAY + MARGIN));
    double restart = said_at(from, "init", "started " + name + "[") - at;
    std::string detail;
    bool works = still_works(name, &detail);
    outcome(fault, works, "started again after " + seconds(restart) + "; " + detail + (works ? "" : ": no"));
}

void crash_loop()
{
    std::string fault = "crash loop of timerd";
    size_t from = timeline().size();
    std::string others = first_line("pidof wanwatch buttond");
    int kills = 0;
    for (; kills < CRASH_LOOP_KILLS; ++kills) {
        std::string pid;
        if (!wait_for([&] { return !(pid = first_line("pidof timerd")).empty(); }, RESTART_DELAY + MARGIN))
            break;
        console_run("kill -9 " + pid);
    }
    // Given up: no start after the delay has long passed.
    console_idle(RESTART_DELAY + MARGIN);
    int lines = count_said(from, "init", GIVEN_UP);
    bool gone = first_line("pidof timerd").empty();
    bool rest = first_line("pidof wanwatch buttond") == others;
    outcome(fault, lines == 1 && gone && rest,
            std::to_string(kills) + " kills, " + std::to_string(lines) + " \"given up\" line, timerd " +
                (gone ? "not started again" : "STARTED AGAIN") + ", the other daemons " +
                (rest ? "unharmed" : "CHANGED"));
    // A reboot as a shell user asks for one brings timerd back.
    int boots = console_boots();
    console_run("reboot", nullptr, 5);
    if (!booted(boots + 1))
        outcome("busybox reboot", false, "no new boot");
}

// The console is flooded and never read while process 1 is asked to
// reboot: by SIGTERM, or by buttond after a press. Unread, the console
// keeps even the next boot's banner back: it is read again after the
// grace period and a margin, and the banner must then come at once.
void stopped_console(const std::string &fault, const std::string &trigger)
{
    int boots = console_boots();
    // One line: the shell cannot read another once its output is stuck.
    vm_type("(sleep 3; " + trigger + " >/dev/null 2>&1) & while :; do echo console-flood-console-flood; done\n");
    vm_console_reading(false);
    console_idle(3 + GRACE + MARGIN);
    vm_console_reading(true);
    bool rebooted = wait_for([boots] { return console_boots() > boots; }, MARGIN);
    bool up = rebooted && booted(boots + 1);
    outcome(fault, up,
            rebooted ? "rebooted within " + seconds(GRACE + MARGIN) + " of the request, console never read"
                     : "no reboot within " + seconds(GRACE + MARGIN) + " of the request");
}

// The newest child of process 1 named apselect that has not ended: the
// init's change under way ("" when there is none). Children a change
// leaves behind have other parents until it ends, and begin after it. The
// board's busybox has awk but no sort.
std::string change_child()
{
    return first_line("cat /proc/[0-9]*/stat 2>/dev/null | awk '$2 == \"(apselect)\" && $3 != \"Z\" && $4 == 1 && "
                      "$22 + 0 >= t { t = $22 + 0; pid = $1 } END { if (pid != \"\") print pid }'");
}

// pid is stopped, still a child of process 1 named apselect.
bool stopped_change(const std::string &pid)
{
    return first_line("cut -d' ' -f2-4 /proc/" + pid + "/stat") == "(apselect) T 1";
}

// Stops the child of a change the init begins: true once it is seen
// stopped, its pid in *pid. The child lives a fraction of a second when the
// join succeeds at once; with the access point off the air it keeps asking
// for the join for its first tries (about 20 s), time enough to find it.
// The access point is back on the air before this returns, so that the
// change held behind the stopped one joins it.
bool hang_injected(size_t from, std::string *pid, std::string *why)
{
    console_run("ap off");
    console_run("nvram set action_service=apselect; kill -USR1 1");
    bool begun = wait_for([&] { return said_at(from, "init", "apply apselect") >= 0; }, WAIT) &&
                 wait_for([&] { return !(*pid = change_child()).empty(); }, MARGIN);
    bool stopped = begun && console_run("kill -STOP " + *pid) == 0 &&
                   wait_for([&] { return stopped_change(*pid); }, MARGIN);
    if (!begun)
        *why = "no change's child of process 1 running";
    else if (!stopped)
        *why = "apselect[" + *pid + "] not seen stopped";
    if (begun && !stopped)
        console_run("kill -CONT " + *pid);
    console_run("ap on");
    return stopped;
}

// A change whose child hangs (stopped before it ends), a storm of
// requests, then the deadline: the hung child is killed and the held
// change applied.
void hanging_change()
{
    std::string fault = "a change that hangs, under a SIGUSR1 storm";
    size_t from = timeline().size();
    std::string pid;
    std::string why;
    if (!hang_injected(from, &pid, &why))
        return not_injected(fault, why);
    size_t storm = timeline().size();
    console_run("for i in $(seq 300); do kill -USR1 1; done");
    std::string kill_line = "the change apselect[" + pid + "] still runs after";
    bool killed = wait_for([&] { return said_at(from, "init", kill_line) >= 0; }, CHANGE_DEADLINE + MARGIN);
    size_t after_kill = timeline_find(from, "init", kill_line);
    bool served = killed && wait_for([&] {
        return said_at(after_kill, "init", "apply apselect") >= 0 &&
               said_at(after_kill, "init", "exited with status 0") >= 0;
    }, WAIT);
    int held_lines = count_said(storm, "init", "held until");
    // What the init said of the storm, which it may read only after the
    // storm's last signal has gone.
    int init_lines = 0;
    for (size_t at = storm; at < after_kill && at < timeline().size(); ++at)
        init_lines += timeline()[at].who == "init" ? 1 : 0;
    // The change stopped is the last one begun before the storm.
    size_t began = storm;
    for (size_t at = timeline_find(from, "init", "apply apselect"); at < storm;
         at = timeline_find(at + 1, "init", "apply apselect"))
        began = at;
    std::string killed_when = "apselect[" + pid + "] stopped, killed" +
                              (killed && began < storm ? " " + seconds(timeline()[after_kill].at - timeline()[began].at) +
                                                             " after it began"
                                                       : std::string());
    outcome(fault, killed && served && held_lines == 1 && init_lines < 50,
            (killed ? killed_when : "apselect[" + pid + "] stopped, NOT KILLED") + ", held change " +
                (served ? "applied" : "NOT APPLIED") + ", " + std::to_string(held_lines) + " \"held\" line, " +
                std::to_string(init_lines) + " init lines from the storm to the kill");
}

bool power_on(const vm_config &config)
{
    if (vm_start(config) < 0)
        return false;
    console_attach();
    return booted(1);
}

void cut_during_change(const vm_config &config)
{
    std::string fault = "a power cut during a change";
    std::string before = first_line("nvram get apselect");
    size_t from = timeline().size();
    console_run("nvram set action_service=apselect; kill -USR1 1");
    wait_for([&] { return said_at(from, "init", "apply apselect") >= 0; }, WAIT);
    vm_kill();
    bool up = power_on(config);
    std::string after = up ? first_line("nvram get apselect") : "";
    outcome(fault, up && after == before, up ? "the next boot came up, apselect " + after : "no boot");
}

} // namespace

int run_faults(const vm_config &config, int rounds)
{
    timeline_echo(false);
    for (int round = 1; round <= rounds; ++round) {
        printf("round %d\n", round);
        if (!power_on(config) || !wan_dialled()) {
            outcome("power on", false, "the board did not come up with its WAN");
            vm_kill();
            continue;
        }
        for (const char *name : {"syslogd", "timerd", "wanwatch", "buttond"})
            kill_daemon(name);
        crash_loop();
        stopped_console("a stopped console across SIGTERM", "kill -TERM 1");
        stopped_console("a stopped console across a button press", "press 2");
        hanging_change();
        cut_during_change(config);
        vm_kill();
        // The power-cut torture's round: a cut during a commit.
        ++counts.injected;
        if (run_powercut(config, 1) == 0)
            ++counts.survived;
        timeline_echo(false);
    }
    printf("%d faults injected, %d survived\n", counts.injected, counts.survived);
    if (counts.not_injected > 0)
        printf("%d faults NOT INJECTED: a failure of the harness\n", counts.not_injected);
    return counts.injected == counts.survived && counts.not_injected == 0 ? 0 : 1;
}
