#include "console.h"

#include "board.h"
#include "firmware.h"
#include "init_loop.h"
#include "procs.h"
#include "store.h"
#include "timeline.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using args = std::vector<std::string>;

constexpr char PROMPT[] = "router> ";
constexpr double WAIT_DEFAULT = 60.0;

struct command {
    const char *name;
    const char *usage;
    const char *help;
    bool (*run)(const args &a);
};

extern const command COMMANDS[];
extern const size_t COMMAND_COUNT;

// The timeline index when the command before the current one started: what
// "wait" may find.
size_t previous_start;
size_t current_start;
// The command line after its first word, as typed: a value may hold spaces.
std::string rest_of_line;
bool quitting;

bool error(const std::string &why)
{
    say("error: " + why);
    return false;
}

// A number from text, or fallback when the text is empty; false when the
// text is not a number.
bool number(const args &a, size_t i, double fallback, double *out)
{
    if (a.size() <= i) {
        *out = fallback;
        return true;
    }
    char *end;
    errno = 0;
    *out = strtod(a[i].c_str(), &end);
    return errno == 0 && end != a[i].c_str() && *end == '\0' && *out >= 0;
}

bool run_tool(const args &argv)
{
    std::string out;
    int rc = run(argv, &out);
    if (!out.empty())
        say(out);
    return rc == 0 || error(join_args(argv) + " exited with status " + std::to_string(rc));
}

bool signal_daemon(const std::string &name, pid_t pid, int sig)
{
    if (pid == 0)
        return error(name + " does not run");
    note("console", std::string(sig == SIGKILL ? "SIGKILL" : "SIGUSR1") + " to " + name + "[" +
                        std::to_string(pid) + "]");
    kill(pid, sig);
    return true;
}

bool cmd_help(const args &)
{
    for (size_t i = 0; i < COMMAND_COUNT; ++i) {
        std::string left = std::string(COMMANDS[i].name) + (COMMANDS[i].usage[0] ? " " : "") + COMMANDS[i].usage;
        left.resize(std::max<size_t>(left.size() + 1, 26), ' ');
        say("  " + left + COMMANDS[i].help);
    }
    return true;
}

bool cmd_status(const args &)
{
    say(board_describe());
    say(std::string("WAN connection ") + (wan_connection_up() ? "up (ppp0)" : "down"));
    for (const char *name : {"timerd", "wanwatch", "buttond", "pppd"}) {
        pid_t pid = std::string(name) == "pppd" ? ppp_daemon_pid() : daemon_pid(name);
        say(std::string(name) + (pid != 0 ? " runs as pid " + std::to_string(pid) : " does not run"));
    }
    return true;
}

bool cmd_ap(const args &a)
{
    if (a.size() == 1) {
        std::string board = board_describe();
        say(board.substr(0, board.find('\n')));
        return true;
    }
    double channel;
    if (a[1] == "channel" && a.size() == 3 && number(a, 2, 0, &channel)) {
        board_move_ap(static_cast<int>(channel));
        return true;
    }
    if (a[1] == "bssid" && a.size() == 3 && a[2].size() == 17) {
        board_set_bssid(a[2]);
        return true;
    }
    if ((a[1] == "off" || a[1] == "on") && a.size() == 2) {
        board_ap_on_air(a[1] == "on");
        return true;
    }
    return error("usage: ap [channel N | bssid XX:XX:XX:XX:XX:XX | off | on]");
}

bool cmd_wan(const args &a)
{
    if (a.size() == 2 && (a[1] == "down" || a[1] == "up"))
        return board_cable(a[1] == "up") == 0 || error("cannot change the cable");
    if (a.size() == 2 && a[1] == "redial")
        return signal_daemon("wanwatch", daemon_pid("wanwatch"), SIGUSR1);
    if (a.size() == 1) {
        say(std::string("cable ") + (board_cable_plugged() ? "plugged" : "pulled") + ", connection " +
            (wan_connection_up() ? "up" : "down"));
        return true;
    }
    return error("usage: wan [down | up | redial]");
}

bool cmd_pppd(const args &a)
{
    if (a.size() == 2 && a[1] == "kill")
        return signal_daemon("pppd", ppp_daemon_pid(), SIGKILL);
    return error("usage: pppd kill");
}

bool hold(const args &a, double fallback)
{
    double seconds;
    if (a.size() > 2 || !number(a, 1, fallback, &seconds))
        return error("usage: " + a[0] + " [SECONDS]");
    board_hold_button(seconds);
    return true;
}

bool cmd_press(const args &a)
{
    return hold(a, 1.0);
}

bool cmd_hold(const args &a)
{
    return hold(a, 6.0);
}

bool cmd_arm(const args &a)
{
    double id = 11, seconds;
    bool ok = a.size() == 2 ? number(a, 1, 0, &seconds)
                            : a.size() == 3 && number(a, 1, 0, &id) && number(a, 2, 0, &seconds);
    if (!ok)
        return error("usage: arm [ID] SECONDS");
    return run_tool({"timerctl", std::to_string(static_cast<int>(id)), "--interval",
                     std::to_string(static_cast<int>(seconds)), "--fork", "--repeat"});
}

bool cmd_stop(const args &a)
{
    double id;
    if (a.size() > 2 || !number(a, 1, 11, &id))
        return error("usage: stop [ID]");
    return run_tool({"timerctl", std::to_string(static_cast<int>(id)), "stop"});
}

bool cmd_timerctl(const args &a)
{
    return run_tool(a);
}

bool cmd_get(const args &a)
{
    std::string value;
    if (a.size() != 2)
        return error("usage: get NAME");
    if (!store_get(a[1], &value))
        return error(a[1] + " is not set");
    say(a[1] + "=" + value);
    return true;
}

bool cmd_set(const args &)
{
    size_t eq = rest_of_line.find('=');
    if (eq == std::string::npos || eq == 0)
        return error("usage: set NAME=VALUE");
    return store_set(rest_of_line.substr(0, eq), rest_of_line.substr(eq + 1)) == 0 ||
           error("cannot set " + rest_of_line);
}

bool cmd_show(const args &)
{
    say(store_show());
    return true;
}

bool cmd_log(const args &a)
{
    double count;
    if (a.size() > 2 || !number(a, 1, 20, &count))
        return error("usage: log [N]");
    const std::vector<event> &events = timeline();
    size_t n = std::min(events.size(), static_cast<size_t>(count));
    for (size_t i = events.size() - n; i < events.size(); ++i)
        say(format_event(events[i]));
    return true;
}

bool cmd_watch(const args &a)
{
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off"))
        return error("usage: watch on|off");
    timeline_echo(a[1] == "on");
    return true;
}

bool cmd_wait(const args &a)
{
    double seconds = WAIT_DEFAULT;
    std::string text;
    size_t last = a.size();
    if (a.size() > 2 && number(a, a.size() - 1, 0, &seconds))
        --last;
    for (size_t i = 1; i < last; ++i)
        text += (i > 1 ? " " : "") + a[i];
    if (text.empty())
        return error("usage: wait TEXT [SECONDS]");
    size_t from = previous_start;
    if (wait_for([&] { return timeline_find(from, "", text) < timeline().size(); }, seconds))
        return true;
    char limit[32];
    snprintf(limit, sizeof limit, "%g", seconds);
    return error("no event with \"" + text + "\" within " + limit + " s");
}

bool cmd_sleep(const args &a)
{
    double seconds;
    if (a.size() != 2 || !number(a, 1, 0, &seconds))
        return error("usage: sleep SECONDS");
    wait_for([] { return false; }, seconds);
    return true;
}

bool cmd_quit(const args &)
{
    quitting = true;
    return true;
}

args split(const std::string &line)
{
    args words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
        size_t end = line.find_first_of(" \t\r", at);
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool execute(const std::string &line)
{
    args a = split(line);
    if (a.empty() || a[0][0] == '#')
        return true;
    previous_start = current_start;
    current_start = timeline().size();
    size_t word = line.find(a[0]) + a[0].size();
    size_t rest = line.find_first_not_of(" \t", word);
    rest_of_line = rest == std::string::npos ? "" : line.substr(rest);
    while (!rest_of_line.empty() && rest_of_line.back() == '\r')
        rest_of_line.pop_back();
    for (size_t i = 0; i < COMMAND_COUNT; ++i) {
        if (a[0] == COMMANDS[i].name)
            return COMMANDS[i].run(a);
    }
    return error("unknown command " + a[0] + " (help lists them)");
}

// Reads what standard input holds; false at its end.
bool read_input(std::string *pending)
{
    char buf[1024];
    ssize_t n = read(0, buf, sizeof buf);
    if (n > 0)
        pending->append(buf, static_cast<size_t>(n));
    return n > 0 || (n < 0 && errno == EINTR);
}

const command COMMANDS[] = {
    {"help", "", "this list", cmd_help},
    {"status", "", "the board, the WAN connection and the daemons", cmd_status},
    {"ap", "[channel N|bssid MAC|off|on]", "show or move the upstream access point, take it off or on the air",
     cmd_ap},
    {"wan", "[down|up|redial]", "show the WAN; pull or plug the cable; SIGUSR1 to wanwatch", cmd_wan},
    {"pppd", "kill", "the PPP daemon dies (SIGKILL)", cmd_pppd},
    {"press", "[SECONDS]", "press the reset button (1 s: reboot)", cmd_press},
    {"hold", "[SECONDS]", "hold the reset button (6 s: factory restore)", cmd_hold},
    {"arm", "[ID] SECONDS", "run timer procedure ID (11, WlanTrack) every SECONDS in a child", cmd_arm},
    {"stop", "[ID]", "stop timer procedure ID (11)", cmd_stop},
    {"timerctl", "ARGS...", "run timerctl with any arguments", cmd_timerctl},
    {"get", "NAME", "a configuration variable", cmd_get},
    {"set", "NAME=VALUE", "set and commit a configuration variable", cmd_set},
    {"show", "", "every configuration variable", cmd_show},
    {"log", "[N]", "the last N events (20)", cmd_log},
    {"watch", "on|off", "print events as they happen (on)", cmd_watch},
    {"wait", "TEXT [SECONDS]", "wait for an event with TEXT since the previous command (60 s)", cmd_wait},
    {"sleep", "SECONDS", "let the router run", cmd_sleep},
    {"quit", "", "switch the router off", cmd_quit},
};
const size_t COMMAND_COUNT = std::size(COMMANDS);

} // namespace

int run_console()
{
    bool terminal = isatty(0) != 0;
    bool failed = false;
    bool input_open = true;
    bool prompted = false;
    std::string pending;
    say("type help for the commands");
    while (!quitting && !quit_requested()) {
        size_t end = pending.find('\n');
        if (end == std::string::npos && input_open) {
            if (terminal && !prompted) {
                show_prompt(PROMPT);
                prompted = true;
            }
            if (pump(1.0, true))
                input_open = read_input(&pending);
            continue;
        }
        if (end == std::string::npos) {
            if (pending.empty())
                break;
            end = pending.size();
        }
        std::string line = pending.substr(0, end);
        pending.erase(0, std::min(end + 1, pending.size()));
        // On a terminal the line stands after the prompt already; a
        // transcript of piped input shows it there.
        if (terminal) {
            prompt_answered();
            prompted = false;
        }
        else
            say(PROMPT + line);
        if (!execute(line))
            failed = true;
    }
    return failed ? 1 : 0;
}
