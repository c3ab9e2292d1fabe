// SPDX-License-Identifier: ISC
#include "console.h"

#include "console_commands.h"
#include "event_loop.h"
#include "timeline.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using args = console_args;

constexpr char PROMPT[] = "router> ";
constexpr double WAIT_DEFAULT = 60.0;

struct command {
    const char *name;
    const char *usage;
    const char *help;
    bool (*run)(const args &a, const std::string &rest);
};

extern const command COMMANDS[];
extern const size_t COMMAND_COUNT;

// The timeline index when the command before the current one started: what
// "wait" may find.
size_t previous_start;
size_t current_start;
bool quitting;

bool cmd_help(const args &, const std::string &)
{
    for (size_t i = 0; i < COMMAND_COUNT; ++i) {
        std::string left = std::string(COMMANDS[i].name) + (COMMANDS[i].usage[0] ? " " : "") + COMMANDS[i].usage;
        left.resize(std::max<size_t>(left.size() + 1, 26), ' ');
        say("  " + left + COMMANDS[i].help);
    }
    return true;
}

bool cmd_log(const args &a, const std::string &)
{
    double count;
    if (a.size() > 2 || !console_number(a, 1, 20, &count))
        return console_error("usage: log [N]");
    const std::vector<event> &events = timeline();
    size_t n = std::min(events.size(), static_cast<size_t>(count));
    for (size_t i = events.size() - n; i < events.size(); ++i)
        say(format_event(events[i]));
    return true;
}

bool cmd_watch(const args &a, const std::string &)
{
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off"))
        return console_error("usage: watch on|off");
    timeline_echo(a[1] == "on");
    return true;
}

bool cmd_wait(const args &a, const std::string &)
{
    double seconds = WAIT_DEFAULT;
    std::string text;
    size_t last = a.size();
    if (a.size() > 2 && console_number(a, a.size() - 1, 0, &seconds))
        --last;
    for (size_t i = 1; i < last; ++i)
        text += (i > 1 ? " " : "") + a[i];
    if (text.empty())
        return console_error("usage: wait TEXT [SECONDS]");
    size_t from = previous_start;
    if (wait_for([&] { return timeline_find(from, "", text) < timeline().size(); }, seconds))
        return true;
    char limit[32];
    snprintf(limit, sizeof limit, "%g", seconds);
    return console_error("no event with \"" + text + "\" within " + limit + " s");
}

bool cmd_sleep(const args &a, const std::string &)
{
    double seconds;
    if (a.size() != 2 || !console_number(a, 1, 0, &seconds))
        return console_error("usage: sleep SECONDS");
    wait_for([] { return false; }, seconds);
    return true;
}

bool cmd_quit(const args &, const std::string &)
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
    // The line after the first word, as typed: a value may hold spaces.
    size_t word = line.find(a[0]) + a[0].size();
    size_t from = line.find_first_not_of(" \t", word);
    std::string rest = from == std::string::npos ? "" : line.substr(from);
    while (!rest.empty() && rest.back() == '\r')
        rest.pop_back();
    for (size_t i = 0; i < COMMAND_COUNT; ++i) {
        if (a[0] == COMMANDS[i].name)
            return COMMANDS[i].run(a, rest);
    }
    return console_error("unknown command " + a[0] + " (help lists them)");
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
