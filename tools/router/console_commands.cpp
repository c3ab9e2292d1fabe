// SPDX-License-Identifier: ISC
#include "console_commands.h"

#include "world.h"
#include "firmware.h"
#include "procs.h"
#include "store.h"
#include "timeline.h"

#include <signal.h>

namespace {

using args = console_args;

bool run_tool(const args &argv)
{
    std::string out;
    int rc = run(argv, &out);
    if (!out.empty())
        say(out);
    // The tool's output is shown either way; a status other than 0 then adds an error line and
    // makes the command fail.
    return rc == 0 || console_error(join_args(argv) + " exited with status " + std::to_string(rc));
}

bool signal_daemon(const std::string &name, pid_t pid, int sig)
{
    // 0 or less would reach a whole process group, out of the sandbox.
    if (pid <= 1)
        return console_error(name + " does not run");
    // Noted before the signal is sent, so the entry precedes the events it causes. Any signal but
    // SIGKILL is written as SIGUSR1, so a caller that needs a third one must extend this text.
    note("console", std::string(sig == SIGKILL ? "SIGKILL" : "SIGUSR1") + " to " + name + "[" +
                        std::to_string(pid) + "]");
    kill(pid, sig);
    return true;
}

// press and hold differ in their default only.
bool hold(const args &a)
{
    double seconds;
    // a[0] is the command as typed, so without SECONDS console_number takes the default from the
    // table line of press or of hold.
    if (a.size() > 2 || !console_number(a, 1, &seconds))
        return console_error("usage: " + a[0] + " [SECONDS]");
    world_hold_button(seconds);
    return true;
}

} // namespace

// The constant result lets a handler report and fail in one expression, either returning this call
// or putting it after a test and ||.
bool console_error(const std::string &why)
{
    say("error: " + why);
    return false;
}

bool cmd_status(const args &, const std::string &)
{
    say(world_describe());
    say(std::string("WAN connection ") + (wan_connection_up() ? "up (ppp0)" : "down"));
    for (const char *name : {"timerd", "wanwatch", "buttond", "pppd"}) {
        // pppd is looked up by its own function, the others by name; a pid of 0 stands for not
        // running.
        pid_t pid = std::string(name) == "pppd" ? ppp_daemon_pid() : daemon_pid(name);
        say(std::string(name) + (pid != 0 ? " runs as pid " + std::to_string(pid) : " does not run"));
    }
    return true;
}

bool cmd_ap(const args &a, const std::string &)
{
    if (a.size() == 1) {
        std::string board = world_describe();
        // Shows the first line of the description; without a newline in it, find gives npos and
        // substr takes the whole text.
        say(board.substr(0, board.find('\n')));
        return true;
    }
    double channel;
    if (a[1] == "channel" && a.size() == 3 && console_number(a, 2, &channel)) {
        world_move_ap(static_cast<int>(channel));
        return true;
    }
    if (a[1] == "bssid" && a.size() == 3 && a[2].size() == 17) {
        world_set_bssid(a[2]);
        return true;
    }
    if ((a[1] == "off" || a[1] == "on") && a.size() == 2) {
        world_ap_on_air(a[1] == "on");
        return true;
    }
    return console_error("usage: ap [channel N | bssid XX:XX:XX:XX:XX:XX | off | on]");
}

bool cmd_wan(const args &a, const std::string &)
{
    if (a.size() == 2 && (a[1] == "down" || a[1] == "up"))
        return world_cable(a[1] == "up") == 0 || console_error("cannot change the cable");
    if (a.size() == 2 && a[1] == "redial")
        return signal_daemon("wanwatch", daemon_pid("wanwatch"), SIGUSR1);
    if (a.size() == 1) {
        say(std::string("cable ") + (world_cable_plugged() ? "plugged" : "pulled") + ", connection " +
            (wan_connection_up() ? "up" : "down"));
        return true;
    }
    return console_error("usage: wan [down | up | redial]");
}

bool cmd_pppd(const args &a, const std::string &)
{
    if (a.size() == 2 && a[1] == "kill")
        return signal_daemon("pppd", ppp_daemon_pid(), SIGKILL);
    return console_error("usage: pppd kill");
}

bool cmd_press(const args &a, const std::string &)
{
    return hold(a);
}

bool cmd_hold(const args &a, const std::string &)
{
    return hold(a);
}

bool cmd_arm(const args &a, const std::string &)
{
    // The ID is the optional word before SECONDS; without it, the word
    // asked for is past the end and the ID is the default.
    double id, seconds;
    // arm 30 has two words: word 1 is the seconds, and word 2, past the end, gives the default ID.
    // arm 11 2 has three: word 2 is the seconds and word 1 the ID.
    bool ok = (a.size() == 2 || a.size() == 3) && console_number(a, a.size() - 1, &seconds) &&
              console_number(a, a.size() == 3 ? 1 : a.size(), &id);
    if (!ok)
        return console_error("usage: arm [ID] SECONDS");
    // The casts drop fractions, so arm 11 2.9 passes 11 and 2 to the tool.
    return run_tool({"timerctl", std::to_string(static_cast<int>(id)), "--interval",
                     std::to_string(static_cast<int>(seconds)), "--fork", "--repeat"});
}

bool cmd_stop(const args &a, const std::string &)
{
    double id;
    if (a.size() > 2 || !console_number(a, 1, &id))
        return console_error("usage: stop [ID]");
    return run_tool({"timerctl", std::to_string(static_cast<int>(id)), "stop"});
}

bool cmd_timerctl(const args &a, const std::string &)
{
    // a[0] is itself the word timerctl, so the typed words serve unchanged as the program's
    // argument list.
    return run_tool(a);
}

bool cmd_get(const args &a, const std::string &)
{
    std::string value;
    if (a.size() != 2)
        return console_error("usage: get NAME");
    if (!store_get(a[1], &value))
        return console_error(a[1] + " is not set");
    say(a[1] + "=" + value);
    return true;
}

bool cmd_set(const args &, const std::string &rest)
{
    // Works on rest and not on the words, so spaces in a value survive, and splits at the first =:
    // set A=b =c gives the name A and the value "b =c". An empty value is passed on, an empty name
    // is refused.
    size_t eq = rest.find('=');
    if (eq == std::string::npos || eq == 0)
        return console_error("usage: set NAME=VALUE");
    return store_set(rest.substr(0, eq), rest.substr(eq + 1)) == 0 ||
           console_error("cannot set " + rest);
}

bool cmd_show(const args &, const std::string &)
{
    say(store_show());
    return true;
}
