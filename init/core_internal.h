/* SPDX-License-Identifier: ISC */
// What the core's files share inside the library: the facts of each state
// (transitions.cpp) and the supervision of the daemons (daemons.cpp) as the
// core's steps and reaping call it.
#pragma once

#include "init_core.h"

// What holds for a state of process 1, one row per state.
struct init_state_facts {
    init_state state;
    const char *name;
    // How long the state's step may wait for its process before it is given
    // up; 0 when the state has no deadline of its own.
    int deadline_ms;
    // The note when its deadline passes; null for none.
    const char *give_up;
};

// The row of state; null for no state.
const init_state_facts *init_state_row(init_state state);

// A new boot: no daemon runs, none has ended.
void daemons_reset(init_core *core);

// Starts the daemon; its pid, 0 when the board has none of that kind, -1
// when the start failed (counted as an end).
pid_t daemon_start(init_core *core, init_daemon_id id);

// A child ended: true when it was a supervised daemon (or the process that
// hands over to one), which is then followed or started again when due.
bool daemon_ended(init_core *core, pid_t pid, int status);

// Starts the daemons whose restart is due.
void daemons_due(init_core *core);

// The earliest restart due; -1 when none is.
int64_t daemons_next_due(const init_core *core);

// The stop: no daemon is started again.
void daemons_stop(init_core *core);
