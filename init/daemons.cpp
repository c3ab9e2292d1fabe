// SPDX-License-Identifier: ISC
// The declared services process 1 keeps running: each started again some
// time after it ends, given up when it keeps ending, and tried again after
// a long pause.
#include "core_internal.h"

#include "os_procs.h"

#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

namespace {

// Longer than any value a rule takes: one cut to fit is refused, not taken.
constexpr size_t VALUE_SIZE = 2 * (INIT_SERVICE_VALUE_MAX + 1);
constexpr size_t COMM_SIZE = 16; // the kernel's process names

// What the kernel names the program's process: the base of its path, cut.
void program_name(const init_service *s, char *buf, size_t size)
{
    const char *program = s->text + s->word_at[0];
    const char *slash = strrchr(program, '/');
    snprintf(buf, size, "%s", slash != nullptr ? slash + 1 : program);
}

void move(init_core *core, init_daemon *d, init_daemon_event event)
{
    d->state = init_daemon_next(d->state, event);
    status_write(core);
}

// In seconds, as the line says it: a 64-bit division would cost more code
// on the target than all of this.
int retry_delay_s(int retries)
{
    int delay = INIT_RETRY_FIRST_MS / 1000;
    for (int i = 0; i < retries && delay < INIT_RETRY_LAST_MS / 1000; ++i)
        delay *= 2;
    return delay < INIT_RETRY_LAST_MS / 1000 ? delay : INIT_RETRY_LAST_MS / 1000;
}

// An end, or a failed start: counted, then a restart or the end of it.
void count_end(init_core *core, init_daemon *d)
{
    const init_service *s = &d->service;
    unsigned limit = static_cast<unsigned>(s->limit_ends);
    int64_t now = os_now_ms();
    d->pid = 0;
    d->ends_ms[d->ends % limit] = now;
    ++d->ends;
    // The oldest of the last limit ends is where the next goes.
    bool too_often = d->ends >= limit && now - d->ends_ms[d->ends % limit] < s->limit_window_ms;
    if (too_often) {
        d->due_ms = now + static_cast<int64_t>(retry_delay_s(d->retries)) * 1000;
        init_note(core, "%s ended %d times within %d s: given up", s->name, s->limit_ends, s->limit_window_ms / 1000);
    } else {
        d->due_ms = now + s->restart_ms;
        init_note(core, "%s starts again in %d s", s->name, s->restart_ms / 1000);
    }
    move(core, d, too_often ? INIT_DEV_LIMIT : INIT_DEV_ENDED);
}

bool follows(const init_daemon *d)
{
    return d->state == INIT_DAEMON_RUNNING || d->state == INIT_DAEMON_DETACHING;
}

// Starts the service; a failed start counts as an end.
void start(init_core *core, init_daemon *d)
{
    const init_service *s = &d->service;
    const char *argv[INIT_SERVICE_ARGS_MAX + 1] = {};
    for (int i = 0; i < s->words; ++i)
        argv[i] = s->text + s->word_at[i];
    char value[VALUE_SIZE] = "";
    if (s->store_word >= 0) {
        if (core->board->read_store != nullptr)
            core->board->read_store(core, s->store_name, value, sizeof value);
        argv[s->store_word] = init_service_value_ok(s->store_rule, value) ? value : s->store_default;
    }
    pid_t pid = init_start(core, argv);
    if (pid <= 0) {
        count_end(core, d);
        return;
    }
    d->pid = pid;
    move(core, d, s->background ? INIT_DEV_DETACHES : INIT_DEV_STARTED);
}

// Ends forgotten: the service starts as if for the first time.
void forget_ends(init_core *core, init_daemon *d)
{
    d->ends = 0;
    d->due_ms = os_now_ms();
    move(core, d, INIT_DEV_RETRY);
}

// Start order: by order, then by name.
bool before(const init_service *a, const init_service *b)
{
    return a->order != b->order ? a->order < b->order : strcmp(a->name, b->name) < 0;
}

} // namespace

// Kept in start order as they come. Full, the table keeps the services
// that start first: a test image's or a product's added ones never push
// out the firmware's own.
int init_add_service(init_core *core, const init_service *service)
{
    int at = core->daemon_count;
    while (at > 0 && before(service, &core->daemons[at - 1].service))
        --at;
    if (core->daemon_count == INIT_SERVICE_MAX) {
        const init_service *out = at == INIT_SERVICE_MAX ? service : &core->daemons[INIT_SERVICE_MAX - 1].service;
        init_note(core, "%s left out: more than %d services", out->name, INIT_SERVICE_MAX);
        if (out == service)
            return -1;
        --core->daemon_count;
    }
    memmove(&core->daemons[at + 1], &core->daemons[at], (core->daemon_count - at) * sizeof core->daemons[0]);
    ++core->daemon_count;
    core->daemons[at] = init_daemon {};
    core->daemons[at].service = *service;
    return 0;
}

void daemons_reset(init_core *core)
{
    core->daemon_count = 0;
}

void daemons_declare(init_core *core)
{
    daemons_reset(core);
    if (core->board->declare != nullptr)
        core->board->declare(core);
    status_write(core);
}

void daemons_start(init_core *core, bool early)
{
    for (int i = 0; i < core->daemon_count; ++i) {
        init_daemon *d = &core->daemons[i];
        if (d->service.early != early)
            continue;
        if (d->service.ready[0] != '\0')
            os_unlink(d->service.ready);
        start(core, d);
    }
}

bool daemons_ready(init_core *core, bool note)
{
    bool ready = true;
    for (int i = 0; i < core->daemon_count; ++i) {
        const init_service *s = &core->daemons[i].service;
        // One that ended is not waited for: it may never come back.
        if (!s->early || s->ready[0] == '\0' || !follows(&core->daemons[i]) || os_exists(s->ready))
            continue;
        ready = false;
        if (note)
            init_note(core, "no %s from %s: booting on", s->ready, s->name);
    }
    return ready;
}

bool daemon_ended(init_core *core, pid_t pid, int status)
{
    for (int i = 0; i < core->daemon_count; ++i) {
        init_daemon *d = &core->daemons[i];
        if (d->pid != pid || !follows(d))
            continue;
        if (d->state == INIT_DAEMON_DETACHING && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            // Its child is process 1's now: the kernel hands an orphan over
            // before it tells the parent's end.
            char comm[COMM_SIZE];
            program_name(&d->service, comm, sizeof comm);
            pid_t daemon = os_find_child(comm);
            if (daemon > 0) {
                d->pid = daemon;
                init_note(core, "%s runs as %s[%d]", d->service.name, comm, static_cast<int>(daemon));
                move(core, d, INIT_DEV_HANDED_OVER);
                return true;
            }
        }
        count_end(core, d);
        return true;
    }
    return false;
}

void daemons_due(init_core *core)
{
    int64_t now = os_now_ms();
    for (int i = 0; i < core->daemon_count; ++i) {
        init_daemon *d = &core->daemons[i];
        if (now < d->due_ms)
            continue;
        if (d->state == INIT_DAEMON_GIVEN_UP) {
            init_note(core, "%s was given up %d s ago: trying again", d->service.name, retry_delay_s(d->retries));
            ++d->retries;
            forget_ends(core, d);
        }
        if (d->state == INIT_DAEMON_WAITING)
            start(core, d);
    }
}

int64_t daemons_next_due(const init_core *core)
{
    int64_t due = -1;
    for (int i = 0; i < core->daemon_count; ++i) {
        const init_daemon &d = core->daemons[i];
        bool waits = d.state == INIT_DAEMON_WAITING || d.state == INIT_DAEMON_GIVEN_UP;
        if (waits && (due < 0 || d.due_ms < due))
            due = d.due_ms;
    }
    return due;
}

int daemons_retry_given_up(init_core *core)
{
    int given_up = 0;
    for (int i = 0; i < core->daemon_count; ++i) {
        init_daemon *d = &core->daemons[i];
        if (d->state != INIT_DAEMON_GIVEN_UP)
            continue;
        d->retries = 0;
        forget_ends(core, d);
        ++given_up;
    }
    return given_up;
}

void daemons_stop(init_core *core)
{
    for (int i = 0; i < core->daemon_count; ++i) {
        init_daemon *d = &core->daemons[i];
        d->pid = 0;
        d->state = init_daemon_next(d->state, INIT_DEV_STOP);
    }
    status_write(core);
}
