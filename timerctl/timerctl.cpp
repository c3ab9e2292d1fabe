// SPDX-License-Identifier: ISC
// timerctl: arms, re-arms and stops a procedure of the running timerd from
// the shell, with one control datagram.
#include <fwsys/fwcommon.h>
#include <fwsys/timerproc_msg.h>
#include "tool_options.h"

#include <errno.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int exit_not_sent = 1;

constexpr char usage_text[] =
    "usage: timerctl ID --interval N [--param P] [--fork] [--repeat] [--immediate]\n"
    "       timerctl ID --once [--param P] [--fork] [--immediate]\n"
    "       timerctl ID stop\n"
    "       timerctl -h | --help | --version\n"
    "Arm, re-arm or stop timer procedure ID (a non-zero integer; WlanTrack is\n"
    "11) of the running timerd with one control datagram on " TIMERPROC_SOCKET ".\n"
    "\n"
    "  --interval N   run N seconds (1-65534) from now, and with --repeat every\n"
    "                 N seconds after that\n"
    "  --once         run once: at the next tick with --immediate, otherwise\n"
    "                 65535 seconds from now\n"
    "  --param P      parameter byte for the procedure (0-255, default 0)\n"
    "  --fork         run the procedure in a child process of timerd\n"
    "  --repeat       re-arm after each run (not with --once)\n"
    "  --immediate    first run at the next tick instead of one interval later\n"
    "  stop           disarm the procedure\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Options may come before or after ID, and take their value as --interval 10\n"
    "or --interval=10. A negative ID follows '--', as in: timerctl -- -4 stop.\n"
    "An arming message replaces the procedure's schedule. timerd never answers:\n"
    "a message for an id that it does not know is dropped silently.\n"
    "\n"
    "Exit status: 0 when the message was sent, 1 when no timerd listens, the\n"
    "message could not be sent or the output could not be written, 2 for a\n"
    "usage error.\n";

// Numbered on from OPT_VERSION so that getopt_long's result alone tells these options from
// --version.
enum option_value { OPT_INTERVAL = OPT_VERSION + 1, OPT_ONCE, OPT_PARAM, OPT_FORK, OPT_REPEAT, OPT_IMMEDIATE };

// With a null flag pointer getopt_long returns the fourth field, which parse_args and take_option
// test; --help returns 'h' and so shares the path of -h. The all-null entry ends the table.
constexpr option OPTIONS[] = {
    {"interval", required_argument, nullptr, OPT_INTERVAL},
    {"once", no_argument, nullptr, OPT_ONCE},
    {"param", required_argument, nullptr, OPT_PARAM},
    {"fork", no_argument, nullptr, OPT_FORK},
    {"repeat", no_argument, nullptr, OPT_REPEAT},
    {"immediate", no_argument, nullptr, OPT_IMMEDIATE},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// command_none must stay zero: main clears the request with memset, and set_kind and parse_args
// read that zero as no command chosen yet.
enum command_kind { command_none, command_interval, command_once, command_stop };

struct request {
    int id;
    command_kind kind;
    unsigned interval;
    unsigned param;
    bool param_given;
    unsigned flags;
    bool answered; // --help or --version: nothing more to do
};

int usage_error(const char *what, const char *arg)
{
    return arg != nullptr ? tool_usage_error("%s: '%s'", what, arg) : tool_usage_error("%s", what);
}

// The whole text must be one decimal number from min to max, and *out is written only on success.
// strtol skips leading blanks and takes a sign, so " +10" gives 10, while "10s" fails at the 's'.
bool parse_number(const char *text, long min, long max, long *out)
{
    // strtol turns an empty text into 0 and stops at its NUL, so without this test --param= would
    // pass as 0.
    if (text == nullptr || text[0] == '\0')
        return false;
    // strtol does not clear errno on success, so an old value would fail a good number. The check
    // matters where long has 32 bits: an overflowing ID is clamped to INT_MAX, which the range
    // test would let through.
    errno = 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// Naming the same kind twice is accepted, and the later number wins: --interval 5 --interval 9
// sends 9. Two different kinds are refused in either order.
int set_kind(request *r, command_kind kind)
{
    if (r->kind != command_none && r->kind != kind)
        return usage_error("choose one of --interval, --once and stop", nullptr);
    r->kind = kind;
    return 0;
}

// One option of getopt_long; 0, or the usage error's exit status.
int take_option(int opt, request *r)
{
    long v = 0;
    switch (opt) {
    case OPT_INTERVAL:
        // The upper limit stops one short of TIMERPROC_ONCE, which the daemon reads as a single
        // run; 0 is out because it disarms.
        if (!parse_number(optarg, 1, TIMERPROC_ONCE - 1, &v))
            return usage_error("--interval needs a number of seconds from 1 to 65534", optarg);
        r->interval = static_cast<unsigned>(v);
        return set_kind(r, command_interval);
    case OPT_PARAM:
        if (!parse_number(optarg, 0, 255, &v))
            return usage_error("--param needs a number from 0 to 255", optarg);
        r->param = static_cast<unsigned>(v);
        r->param_given = true;
        return 0;
    case OPT_ONCE:
        return set_kind(r, command_once);
    case OPT_FORK:
        r->flags |= TIMERPROC_FORK;
        return 0;
    case OPT_REPEAT:
        r->flags |= TIMERPROC_REPEAT;
        return 0;
    case OPT_IMMEDIATE:
        r->flags |= TIMERPROC_IMMEDIATE;
        return 0;
    }
    // Reached for '?', which getopt_long returns for an unknown option or a missing value.
    return tool_usage_error(nullptr);
}

// The words that are not options: ID, then perhaps "stop".
int take_words(char **words, int count, request *r)
{
    if (count == 0)
        return usage_error("no procedure id given", nullptr);
    long v = 0;
    // The limits are those of int, so the cast below loses nothing. 0 is refused here because
    // receive_control drops a datagram with that id.
    if (!parse_number(words[0], INT_MIN, INT_MAX, &v) || v == 0)
        return usage_error("the procedure id must be a non-zero integer", words[0]);
    r->id = static_cast<int>(v);
    if (count > 1 && strcmp(words[1], "stop") != 0)
        return usage_error("unexpected argument", words[1]);
    if (count > 2)
        return usage_error("unexpected argument", words[2]);
    return count > 1 ? set_kind(r, command_stop) : 0;
}

// Fills r from the command line; 0, or the exit status when the run ends
// there: a usage error, or the answer to --help or --version (r->answered).
int parse_args(int argc, char **argv, request *r)
{
    for (int opt; (opt = getopt_long(argc, argv, "h", OPTIONS, nullptr)) != -1;) {
        if (opt == 'h' || opt == OPT_VERSION) {
            r->answered = true;
            return opt == 'h' ? tool_help(usage_text) : tool_version();
        }
        int bad = take_option(opt, r);
        if (bad != 0)
            return bad;
    }
    int bad = take_words(argv + optind, argc - optind, r);
    if (bad != 0)
        return bad;
    if (r->kind == command_none)
        return usage_error("say --interval N, --once or stop", nullptr);
    if (r->kind == command_stop && (r->flags != 0 || r->param_given))
        return usage_error("stop takes no options", nullptr);
    if (r->kind == command_once && (r->flags & TIMERPROC_REPEAT) != 0)
        return usage_error("--once runs the procedure once: --repeat does not go with it", nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    tool_begin(argv, "timerctl");
    request r;
    memset(&r, 0, sizeof r);
    int done = parse_args(argc, argv, &r);
    if (done != 0 || r.answered)
        return done;

    unsigned interval = r.kind == command_once ? TIMERPROC_ONCE : r.kind == command_stop ? 0 : r.interval;
    if (ipc_send_timerproc_def(r.id, interval, r.flags, r.param, 0) == 0)
        return 0;
    if (errno == ENOENT || errno == ECONNREFUSED)
        fprintf(stderr, "timerctl: no timerd is listening on %s\n", TIMERPROC_SOCKET);
    else
        fprintf(stderr, "timerctl: cannot send to %s: %s\n", TIMERPROC_SOCKET, strerror(errno));
    return exit_not_sent;
}
