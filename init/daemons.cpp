// SPDX-License-Identifier: ISC
// The daemons process 1 keeps running: each started again some time after
// it ends, and given up when it keeps ending.
#include "core_internal.h"

#include "os_procs.h"

#include <string.h>
#include <sys/wait.h>

namespace {

constexpr char DEFAULT_COUNTDOWN[] = "10";

// buttond puts itself in the background: its first process forks the
// daemon and ends at once.
struct daemon_kind {
    const char *name; // null: the board's log daemon, named by its argv
    bool detaches;
};
constexpr daemon_kind KINDS[] = {
    {nullptr, false},
    {"timerd", false},
    {"wanwatch", false},
    {"buttond", true},
};
static_assert(sizeof KINDS / sizeof KINDS[0] == INIT_DAEMON_COUNT, "a kind for every daemon");

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

const char *daemon_name(const init_core *core, int id)
{
    if (KINDS[id].name != nullptr)
        return KINDS[id].name;
    const char *const *argv = core->board->syslog_argv;
    return argv != nullptr ? base_name(argv[0]) : "syslogd";
}

void move(init_daemon *d, init_daemon_event event)
{
    d->state = init_daemon_next(d->state, event);
}

// An end, or a failed start: counted, then a restart or the end of it.
void count_end(init_core *core, int id)
{
    init_daemon *d = &core->daemons[id];
    int64_t now = os_now_ms();
    d->pid = 0;
    d->ends_ms[d->ends % INIT_CRASH_LIMIT] = now;
    ++d->ends;
    // The oldest of the last INIT_CRASH_LIMIT ends is where the next goes.
    bool too_often = d->ends >= INIT_CRASH_LIMIT && now - d->ends_ms[d->ends % INIT_CRASH_LIMIT] < INIT_CRASH_WINDOW_MS;
    move(d, too_often ? INIT_DEV_LIMIT : INIT_DEV_ENDED);
    if (d->state == INIT_DAEMON_GIVEN_UP) {
        init_note(core, "%s ended %d times within %d s: given up", daemon_name(core, id), INIT_CRASH_LIMIT,
                  INIT_CRASH_WINDOW_MS / 1000);
    } else if (d->state == INIT_DAEMON_WAITING) {
        d->due_ms = now + INIT_RESTART_MS;
        init_note(core, "%s starts again in %d s", daemon_name(core, id), INIT_RESTART_MS / 1000);
    }
}

bool follows(const init_daemon *d)
{
    return d->state == INIT_DAEMON_RUNNING || d->state == INIT_DAEMON_DETACHING;
}

} // namespace

void daemons_reset(init_core *core)
{
    for (init_daemon &d : core->daemons)
        d = init_daemon {};
}

pid_t daemon_start(init_core *core, init_daemon_id id)
{
    const init_board *b = core->board;
    const char *argv[4] = {daemon_name(core, id), nullptr, nullptr, nullptr};
    const char *const *start_argv = argv;
    if (id == INIT_D_SYSLOG) {
        if (b->syslog_argv == nullptr)
            return 0;
        start_argv = b->syslog_argv;
    } else if (id == INIT_D_WANWATCH) {
        const char *countdown = b->wanwatch_countdown != nullptr ? b->wanwatch_countdown(core) : nullptr;
        argv[1] = countdown != nullptr ? countdown : DEFAULT_COUNTDOWN;
    }
    init_daemon *d = &core->daemons[id];
    pid_t pid = init_start(core, start_argv);
    if (pid <= 0) {
        count_end(core, id);
        return pid;
    }
    d->pid = pid;
    move(d, KINDS[id].detaches ? INIT_DEV_DETACHES : INIT_DEV_STARTED);
    return pid;
}

bool daemon_ended(init_core *core, pid_t pid, int status)
{
    for (int id = 0; id < INIT_DAEMON_COUNT; ++id) {
        init_daemon *d = &core->daemons[id];
        if (d->pid != pid || !follows(d))
            continue;
        if (d->state == INIT_DAEMON_DETACHING && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            // Its child is process 1's now: the kernel hands an orphan over
            // before it tells the parent's end.
            pid_t daemon = os_find_child(daemon_name(core, id));
            if (daemon > 0) {
                d->pid = daemon;
                move(d, INIT_DEV_HANDED_OVER);
                init_note(core, "%s runs as %s[%d]", daemon_name(core, id), daemon_name(core, id),
                          static_cast<int>(daemon));
                return true;
            }
        }
        count_end(core, id);
        return true;
    }
    return false;
}

void daemons_due(init_core *core)
{
    int64_t now = os_now_ms();
    for (int id = 0; id < INIT_DAEMON_COUNT; ++id) {
        const init_daemon *d = &core->daemons[id];
        if (d->state == INIT_DAEMON_WAITING && now >= d->due_ms)
            daemon_start(core, static_cast<init_daemon_id>(id));
    }
}

int64_t daemons_next_due(const init_core *core)
{
    int64_t due = -1;
    for (const init_daemon &d : core->daemons) {
        if (d.state == INIT_DAEMON_WAITING && (due < 0 || d.due_ms < due))
            due = d.due_ms;
    }
    return due;
}

void daemons_stop(init_core *core)
{
    for (init_daemon &d : core->daemons) {
        move(&d, INIT_DEV_STOP);
        d.pid = 0;
    }
}
