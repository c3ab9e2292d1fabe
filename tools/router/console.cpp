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

constexpr char PROMPT[] = "router> ";

// The timeline index when the command before the current one started: what
// "wait" may find.
size_t previous_start;
// execute moves this into previous_start before taking the new timeline length, so the two mark
// the starts of the last two commands. If press starts at length 10 and the wait after it at 14,
// previous_start is 10 and wait also finds what happened while press ran.
size_t current_start;
// Set by quit and tested by run_console before each line, as a handler's result only tells success
// from failure. Lines already read after quit are not run.
bool quitting;

} // namespace

bool cmd_help(const console_args &, const std::string &)
{
    for (const console_command &c : CONSOLE_COMMANDS)
        say(console_help_line(c));
    return true;
}

bool cmd_log(const console_args &a, const std::string &)
{
    double count;
    if (a.size() > 2 || !console_number(a, 1, &count))
        return console_error("usage: log [N]");
    const std::vector<event> &events = timeline();
    // The count is cut to a whole number and capped at the events there are: with 50 events, log
    // 10 starts at index 40; with 3 events, at 0.
    size_t n = std::min(events.size(), static_cast<size_t>(count));
    for (size_t i = events.size() - n; i < events.size(); ++i)
        say(format_event(events[i]));
    return true;
}

bool cmd_watch(const console_args &a, const std::string &)
{
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off"))
        return console_error("usage: watch on|off");
    timeline_echo(a[1] == "on");
    return true;
}

bool cmd_wait(const console_args &a, const std::string &)
{
    // The default, unless the last of several words is a number.
    double seconds;
    console_number(a, a.size(), &seconds);
    size_t last = a.size();
    // Needs a word of text besides the number: wait ppp0 up 30 looks for "ppp0 up" with a limit of
    // 30 seconds, while wait 30 looks for the text "30" with the default limit.
    if (a.size() > 2 && console_number(a, a.size() - 1, &seconds))
        --last;
    std::string text;
    for (size_t i = 1; i < last; ++i)
        text += (i > 1 ? " " : "") + a[i];
    if (text.empty())
        return console_error("usage: wait TEXT [SECONDS]");
    size_t from = previous_start;
    // An index below the timeline's length means found. The length is read anew at each check,
    // since events may be added during the wait.
    if (wait_for([&] { return timeline_find(from, "", text) < timeline().size(); }, seconds))
        return true;
    char limit[32];
    snprintf(limit, sizeof limit, "%g", seconds);
    return console_error("no event with \"" + text + "\" within " + limit + " s");
}

bool cmd_sleep(const console_args &a, const std::string &)
{
    double seconds;
    if (a.size() != 2 || !console_number(a, 1, &seconds))
        return console_error("usage: sleep SECONDS");
    wait_for([] { return false; }, seconds);
    return true;
}

bool cmd_quit(const console_args &, const std::string &)
{
    quitting = true;
    return true;
}

namespace {

using args = console_args;

// One a line of the table, in its order.
bool (*const HANDLERS[])(const args &a, const std::string &rest) = {
#define CONSOLE_COMMAND(name, consoles, synopsis, fallback, help) cmd_##name,
#include "console_commands.def"
#undef CONSOLE_COMMAND
};
// execute uses one index for both CONSOLE_COMMANDS and HANDLERS, so the tables must agree in
// length as well as in order.
static_assert(std::size(HANDLERS) == CONSOLE_COMMAND_COUNT);

args split(const std::string &line)
{
    args words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
        // For a word that ends the line, end is npos: substr takes the rest, and the next search
        // from npos ends the loop.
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
    // Blank lines and comments have returned by now, so they do not move the window that wait
    // searches; an unknown command does.
    previous_start = current_start;
    current_start = timeline().size();
    // The line after the first word, as typed: a value may hold spaces.
    size_t word = line.find(a[0]) + a[0].size();
    size_t from = line.find_first_not_of(" \t", word);
    std::string rest = from == std::string::npos ? "" : line.substr(from);
    // Input with CRLF line ends would otherwise leave a carriage return at the end of a value
    // given to set.
    while (!rest.empty() && rest.back() == '\r')
        rest.pop_back();
    for (size_t i = 0; i < CONSOLE_COMMAND_COUNT; ++i) {
        if (a[0] == CONSOLE_COMMANDS[i].name)
            return HANDLERS[i](a, rest);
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
        // No newline at this point means the input has ended: what is left runs as a last line,
        // and with nothing left the loop stops.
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
