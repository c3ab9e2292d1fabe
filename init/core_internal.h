/* SPDX-License-Identifier: ISC */
// What the core's files share inside the library: the facts of each state
// (transitions.cpp), the supervision of the declared services (daemons.cpp)
// as the core's steps and reaping call it, and their status file
// (service_status.cpp).
#pragma once

#include "init_core.h"

// None of it is the core's interface: out of the programs' dynamic symbols.
#pragma GCC visibility push(hidden)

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

// A new boot: no service is declared, none runs.
void daemons_reset(init_core *core);

// The board's declarations of this boot, put in their start order.
void daemons_declare(init_core *core);

// Starts the early services (early true) or the others; the early ones'
// ready paths are removed first, so that each is made anew.
void daemons_start(init_core *core, bool early);

// Whether every early service with a ready path that runs has made it;
// notes those that have not when note is true.
bool daemons_ready(init_core *core, bool note);

// A child ended: true when it was a supervised daemon (or the process that
// hands over to one), which is then followed or started again when due.
bool daemon_ended(init_core *core, pid_t pid, int status);

// Starts the daemons whose restart or retry is due.
void daemons_due(init_core *core);

// The earliest restart or retry due; -1 when none is.
int64_t daemons_next_due(const init_core *core);

// SIGHUP: every given-up service starts again, its ends forgotten; how
// many.
int daemons_retry_given_up(init_core *core);

// The stop: no daemon is started again.
void daemons_stop(init_core *core);

// Rewrites the board's status file, when it has one, with a line for each
// declared service.
void status_write(const init_core *core);

#pragma GCC visibility pop
