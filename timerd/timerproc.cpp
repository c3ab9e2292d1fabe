// SPDX-License-Identifier: ISC
// The table of timer procedures, the control messages that arm and stop
// them, and the one-second tick that runs the ones that are due.
#include "timerproc.h"

#include "os.h"

#include <stdio.h>
#include <stdlib.h>

timerd_state timerd;

namespace {

// A tick that comes more than this many seconds after the previous one
// takes the clock to have jumped forward.
constexpr uint32_t TICK_GAP_MAX = 2;

// The table's times on the unsigned 32-bit clock of the due test, which
// goes on across the signed rollover of 2038.
uint32_t clock_of(int32_t t)
{
    return static_cast<uint32_t>(t);
}

// Every walk of the tick visits the same records: the armed ones up to the
// first empty slot, less those registered without a procedure, which have
// nothing to run. -1 as soon as visit fails.
template <typename Visit>
int walk_armed(Visit visit)
{
    for (timerproc *rec : timerd.timerproc_table) {
        if (rec == nullptr)
            break;
        if (rec->base_time != 0 && rec->proc != nullptr && visit(rec) < 0)
            return -1;
    }
    return 0;
}

// After a forward jump the time since base_time says nothing about how long
// a procedure has really waited: each counts a full interval from now
// rather than all running at once.
void rebase_all(int32_t now)
{
    walk_armed([now](timerproc *rec) {
        rec->base_time = now;
        return 0;
    });
}

// After a step back only a base that now lies in the future is brought back
// to now, so that no procedure waits longer than a full interval; the
// others keep theirs, and a small correction postpones nothing.
void rebase_future(int32_t now)
{
    walk_armed([now](timerproc *rec) {
        if (clock_of(rec->base_time) > clock_of(now))
            rec->base_time = now;
        return 0;
    });
}

bool is_due(const timerproc *rec, int32_t now)
{
    // Unsigned 32-bit, sum included: senders rely on this arithmetic for
    // intervals that reach past the end of the signed range.
    return clock_of(now) >= clock_of(rec->base_time) + rec->interval;
}

// Runs one due procedure, in a child when it asks for one, then re-arms or
// disarms it. -1 when the fork failed: the record is left due.
int run_due(timerproc *rec)
{
    if (rec->flags & TIMERPROC_FORK) {
        // The child ends through exit, which would write whatever the
        // daemon had buffered a second time.
        fflush(nullptr);
        pid_t pid = os_fork();
        if (pid < 0)
            return -1;
        if (pid == 0)
            exit(rec->proc(rec));
    } else {
        ++rec->busy;
        rec->proc(rec);
        --rec->busy;
    }
    rec->base_time = (rec->flags & TIMERPROC_REPEAT) ? os_time() : 0;
    return 0;
}

} // namespace

int timerproc_init()
{
    for (timerproc *&slot : timerd.timerproc_table)
        slot = nullptr;
    return timerproc_init_misc();
}

int register_timerproc(timerproc *rec)
{
    if (rec == nullptr)
        return -1;
    for (timerproc *&slot : timerd.timerproc_table) {
        if (slot != nullptr)
            continue;
        rec->reserved = 0;
        rec->param = 0;
        rec->base_time = 0;
        rec->busy = 0;
        slot = rec;
        return 0;
    }
    return -1;
}

int ipcproc(timerproc_msg *msg, int id, void *payload, unsigned payload_len)
{
    for (timerproc *rec : timerd.timerproc_table) {
        if (rec == nullptr)
            break;
        if (rec->id != id)
            continue;
        if (rec->ipc_handler != nullptr && rec->ipc_handler(msg, id, payload, payload_len, rec) == 0)
            return 0;
        return ipcproc_def(msg, id, payload, payload_len, rec);
    }
    return -1;
}

int ipcproc_def(timerproc_msg *msg, int, void *, unsigned, timerproc *rec)
{
    const uint32_t control = msg->control;
    const uint32_t interval = control & TIMERPROC_INTERVAL_MASK;
    if (interval == 0) {
        rec->flags = 0;
        rec->base_time = 0;
        rec->interval = 0;
        return 0;
    }
    // A procedure armed to run once is never re-armed, whatever the sender
    // asked for.
    rec->flags = control & (interval == TIMERPROC_ONCE ? TIMERPROC_FLAGS_MASK & ~TIMERPROC_REPEAT : TIMERPROC_FLAGS_MASK);
    rec->interval = interval;
    rec->param = (control & TIMERPROC_PARAM_MASK) >> TIMERPROC_PARAM_SHIFT;
    const int32_t now = os_time();
    // Unsigned, as in is_due: just past the 32-bit rollover the base lies
    // before it.
    const uint32_t base = (rec->flags & TIMERPROC_IMMEDIATE) ? clock_of(now) - interval : clock_of(now);
    rec->base_time = static_cast<int32_t>(base);
    return 0;
}

int timer_ticker()
{
    const int32_t now = os_time();
    const uint32_t previous = clock_of(timerd.last_tick);
    timerd.last_tick = now;
    if (clock_of(now) < previous) {
        rebase_future(now);
    } else if (clock_of(now) - previous > TICK_GAP_MAX) {
        rebase_all(now);
        return 0;
    }
    return walk_armed([now](timerproc *rec) { return is_due(rec, now) ? run_due(rec) : 0; });
}
