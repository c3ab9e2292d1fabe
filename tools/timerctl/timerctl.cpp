// timerctl: arms, re-arms and stops a procedure of the running timerd from
// the shell, with one control datagram.
#include "fwcommon.h"
#include "timerproc_msg.h"

#include <errno.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Parses the whole command line into a request, checks it, and only then sends a single message
// through ipc_send_timerproc_def. The three ways to use the tool differ in the interval that is
// sent: the given seconds, TIMERPROC_ONCE for a single run, or 0 to stop. Options may stand in any
// order, so combinations are judged after the last argument has been read. Usage errors travel
// back as an exit status through parse_args, and nothing has been sent by then.
constexpr int exit_not_sent = 1;
constexpr int exit_usage = 2;

// TIMERPROC_SOCKET is joined in by the preprocessor, so it must remain a string literal.
constexpr char usage_text[] =
    "usage: timerctl ID --interval N [--param P] [--fork] [--repeat] [--immediate]\n"
    "       timerctl ID --once [--param P] [--fork] [--immediate]\n"
    "       timerctl ID stop\n"
    "       timerctl --help\n"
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
    "\n"
    "An arming message replaces the procedure's schedule. timerd never answers:\n"
    "a message for an id that it does not know is dropped silently.\n"
    "\n"
    "Exit status: 0 when the message was sent, 1 when no timerd listens or the\n"
    "message could not be sent, 2 for a usage error.\n";

// command_none has to stay first: main clears the request to zero bytes, and that must mean no
// choice yet.
enum command_kind { command_none, command_interval, command_once, command_stop };

struct request {
    int id;
    // Tells parse_args whether a plain word is still the id or can already be stop.
    bool have_id;
    command_kind kind;
    unsigned interval;
    unsigned param;
    // Separates "--param 0" from no --param at all, so that stop can refuse both zero and non-zero
    // values.
    bool param_given;
    unsigned flags;
};

// A null arg leaves out the quoted part, which also covers an option whose value is missing.
// Returning the exit status lets callers report and leave in one statement.
int usage_error(const char *what, const char *arg)
{
    if (arg != nullptr)
        fprintf(stderr, "timerctl: %s: '%s'\n", what, arg);
    else
        fprintf(stderr, "timerctl: %s\n", what);
    fputs("Try 'timerctl --help'.\n", stderr);
    return exit_usage;
}

bool parse_number(const char *text, long min, long max, long *out)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    // strtol reports overflow only through errno and does not clear it on success, so an older
    // error would be taken for a failure.
    errno = 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    // Trailing text is refused: "10s" stops at the s. A word without digits leaves end at its
    // start, which fails the same test.
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// The argument after option i, or null when there is none.
const char *option_value(int argc, char **argv, int *i)
{
    if (*i + 1 >= argc)
        return nullptr;
    // Moves the caller's index as well, so the loop does not read the value again as an argument.
    // The value is taken even if it looks like an option; "--interval --once" then fails as a
    // number.
    return argv[++*i];
}

bool set_kind(request *r, command_kind kind)
{
    // Naming the same kind twice is allowed, so "--interval 5 --interval 9" ends up with 9, while
    // "--interval 5 --once" is refused.
    if (r->kind != command_none && r->kind != kind)
        return false;
    r->kind = kind;
    return true;
}

// Fills r from the arguments; returns 0, or the usage error's exit status.
int parse_args(int argc, char **argv, request *r)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        long v = 0;
        if (strcmp(a, "--interval") == 0) {
            if (!set_kind(r, command_interval))
                return usage_error("choose one of --interval, --once and stop", nullptr);
            const char *value = option_value(argc, argv, &i);
            // The top value is kept back because TIMERPROC_ONCE itself marks a single run.
            if (!parse_number(value, 1, TIMERPROC_ONCE - 1, &v))
                return usage_error("--interval needs a number of seconds from 1 to 65534", value);
            r->interval = static_cast<unsigned>(v);
        } else if (strcmp(a, "--param") == 0) {
            const char *value = option_value(argc, argv, &i);
            if (!parse_number(value, 0, 255, &v))
                return usage_error("--param needs a number from 0 to 255", value);
            r->param = static_cast<unsigned>(v);
            r->param_given = true;
        } else if (strcmp(a, "--once") == 0) {
            if (!set_kind(r, command_once))
                return usage_error("choose one of --interval, --once and stop", nullptr);
        } else if (strcmp(a, "--fork") == 0) {
            r->flags |= TIMERPROC_FORK;
        } else if (strcmp(a, "--repeat") == 0) {
            r->flags |= TIMERPROC_REPEAT;
        } else if (strcmp(a, "--immediate") == 0) {
            r->flags |= TIMERPROC_IMMEDIATE;
        } else if (strncmp(a, "--", 2) == 0) {
            // Only a double dash marks an option, so "-5" passes on and is read as a negative id.
            return usage_error("unknown option", a);
        } else if (!r->have_id) {
            // The limits are those of int, so the cast below loses nothing where long is wider.
            // The first plain word is always read as the id, so "stop 11" fails here.
            if (!parse_number(a, INT_MIN, INT_MAX, &v) || v == 0)
                return usage_error("the procedure id must be a non-zero integer", a);
            r->id = static_cast<int>(v);
            r->have_id = true;
        } else if (strcmp(a, "stop") == 0) {
            if (!set_kind(r, command_stop))
                return usage_error("choose one of --interval, --once and stop", nullptr);
        } else {
            return usage_error("unexpected argument", a);
        }
    }
    if (!r->have_id)
        return usage_error("no procedure id given", nullptr);
    if (r->kind == command_none)
        return usage_error("say --interval N, --once or stop", nullptr);
    // Checked after the loop so that "--fork stop" and "stop --fork" are treated alike.
    if (r->kind == command_stop && (r->flags != 0 || r->param_given))
        return usage_error("stop takes no options", nullptr);
    if (r->kind == command_once && (r->flags & TIMERPROC_REPEAT) != 0)
        return usage_error("--once runs the procedure once: --repeat does not go with it", nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Help wins over everything else, even when the other arguments are wrong.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(usage_text, stdout);
            return 0;
        }
    }
    request r;
    memset(&r, 0, sizeof r);
    int bad = parse_args(argc, argv, &r);
    if (bad != 0)
        return bad;

    // The 0 for stop cannot clash with a real interval, since --interval starts at 1.
    unsigned interval = r.kind == command_once ? TIMERPROC_ONCE : r.kind == command_stop ? 0 : r.interval;
    if (ipc_send_timerproc_def(r.id, interval, r.flags, r.param, 0) == 0)
        return 0;
    // ENOENT means that the socket's path is absent; ECONNREFUSED means that it exists but no
    // process has it open.
    if (errno == ENOENT || errno == ECONNREFUSED)
        fprintf(stderr, "timerctl: no timerd is listening on %s\n", TIMERPROC_SOCKET);
    else
        fprintf(stderr, "timerctl: cannot send to %s: %s\n", TIMERPROC_SOCKET, strerror(errno));
    return exit_not_sent;
}
