// SPDX-License-Identifier: ISC
#include "console.h"

#include "timeline.h"
#include "vm.h"

#include <stdio.h>

namespace {

constexpr char PROMPT[] = "router# ";
constexpr char MARK[] = "@@";

struct console_state {
    int boots = 0;
    unsigned serial = 0;
    bool capturing = false;
    // Whether the command under way has begun to write: what comes before
    // is its echo.
    bool begun = false;
    std::string captured;
    bool answered = false;
    int status = -1;
    std::function<void(const std::string &)> listener;
};

console_state con;

bool starts_with(const std::string &s, const char *prefix)
{
    return s.compare(0, std::string(prefix).size(), prefix) == 0;
}

// "@@<serial>@@": the command with that serial begins; "@@<serial>
// <status>@@": it has ended.
std::string begin_mark(unsigned serial)
{
    return MARK + std::to_string(serial) + MARK;
}

bool is_answer(const std::string &line, unsigned serial, int *status)
{
    unsigned seen;
    int rc;
    char tail[3] = {};
    return sscanf(line.c_str(), "@@%u %d%2s", &seen, &rc, tail) == 3 && seen == serial &&
           std::string(tail) == MARK && (*status = rc, true);
}

// A message of the init or of the board's world from its start on, put on
// the timeline.
bool event_line(const std::string &line, size_t from = 0)
{
    for (const char *who : {"world", "init"}) {
        std::string prefix = std::string(who) + ": ";
        if (line.compare(from, prefix.size(), prefix) == 0) {
            note(who, line.substr(from + prefix.size()));
            return true;
        }
    }
    return false;
}

// A typed line is echoed twice, by the tty as its characters arrive and
// by the shell's line editor as it reads it, and a message the init
// writes meanwhile can land inside either: "{ nvram getinit: ...", then
// " apselect; } ..." on a line of its own. None of it is the command's
// output, which begins with its begin mark; the message goes on the
// timeline.
void echo_line(const std::string &line)
{
    for (size_t at = 1; at < line.size(); ++at)
        if (event_line(line, at))
            return;
}

void console_line(std::string line)
{
    while (starts_with(line, PROMPT))
        line.erase(0, sizeof PROMPT - 1);
    if (line.find("Linux version") != std::string::npos) {
        ++con.boots;
        note("kernel", line.substr(line.find("Linux version")));
        return;
    }
    if (event_line(line))
        return;
    int status;
    if (is_answer(line, con.serial, &status)) {
        con.answered = true;
        con.status = status;
        con.capturing = false;
        return;
    }
    if (con.capturing && !con.begun) {
        if (line == begin_mark(con.serial))
            con.begun = true;
        else
            echo_line(line);
        return;
    }
    if (con.capturing)
        con.captured += line + "\n";
    if (con.listener)
        con.listener(line);
}

// "Dec 16 19:30:00 router daemon.info pppd[91]: Connect: ..." becomes an
// event of pppd.
void syslog_line(const std::string &line)
{
    size_t tag = 0;
    for (int field = 0; field < 5 && tag != std::string::npos; ++field) {
        tag = line.find(' ', tag);
        while (tag != std::string::npos && line[tag] == ' ')
            ++tag;
    }
    if (tag == std::string::npos)
        return;
    size_t colon = line.find(": ", tag);
    if (colon == std::string::npos)
        return;
    std::string who = line.substr(tag, colon - tag);
    who = who.substr(0, who.find('['));
    note(who, line.substr(colon + 2));
}

} // namespace

void console_attach()
{
    con.boots = 0;
    vm_on_console_line(console_line);
    vm_on_syslog_line(syslog_line);
}

void console_listen(std::function<void(const std::string &)> fn)
{
    con.listener = std::move(fn);
}

int console_boots()
{
    return con.boots;
}

int console_run(const std::string &command, std::string *out, double seconds)
{
    unsigned serial = ++con.serial;
    con.captured.clear();
    con.capturing = true;
    con.begun = false;
    con.answered = false;
    std::string n = std::to_string(serial);
    // The begin mark is written without quotes: a line typed while the
    // board boots can lose its start, and what is left must still parse.
    vm_type("echo " + begin_mark(serial) + "; " + command + "; printf '@@%u %d@@\\n' " + n + " $?\n");
    double deadline = timeline_now() + seconds;
    while (!con.answered && timeline_now() < deadline && vm_running())
        vm_pump(0.2);
    con.capturing = false;
    if (out != nullptr)
        *out = con.captured;
    return con.answered ? con.status : -1;
}

bool console_ready(double seconds)
{
    double deadline = timeline_now() + seconds;
    while (timeline_now() < deadline && vm_running()) {
        // The shell's line editor wraps what it echoes at the terminal's
        // width: a wide one keeps each typed command on one line. Once the
        // boot's banner is shown, the kernel keeps its messages off the
        // console, where they would land among commands' answers.
        if (console_run("stty cols 4096; echo 1 >/proc/sys/kernel/printk", nullptr, 3) == 0)
            return true;
    }
    return false;
}

bool console_until(const std::string &command, const std::function<bool(const std::string &)> &ok,
                   double seconds)
{
    double deadline = timeline_now() + seconds;
    for (;;) {
        std::string out;
        if (console_run(command, &out, 30) >= 0 && ok(out))
            return true;
        if (timeline_now() >= deadline || !vm_running())
            return false;
        console_idle(1);
    }
}

void console_idle(double seconds)
{
    double deadline = timeline_now() + seconds;
    while (timeline_now() < deadline)
        vm_pump(deadline - timeline_now());
}
