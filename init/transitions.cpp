// SPDX-License-Identifier: ISC
// The states of process 1 and of each daemon it keeps running, and what
// moves them from one to the next.
#include "core_internal.h"

#include <stddef.h>

namespace {

template <typename State, typename Event> struct edge {
    State from;
    Event event;
    State to;
};

// The state an event leads to from state; state itself when it leads nowhere.
template <typename State, typename Event, size_t N>
State follow(const edge<State, Event> (&table)[N], State state, Event event)
{
    for (const edge<State, Event> &e : table) {
        if (e.from == state && e.event == event)
            return e.to;
    }
    return state;
}

using transition = edge<init_state, init_event>;
using daemon_transition = edge<init_daemon_state, init_daemon_event>;

// A step that waits too long is given up, not the boot: a board without a
// working log daemon or link still gets its daemons and its console.
constexpr transition TRANSITIONS[] = {
    {INIT_OFF, INIT_EV_POWER_ON, INIT_BRINGUP},
    {INIT_BRINGUP, INIT_EV_DONE, INIT_SYSLOG},
    {INIT_BRINGUP, INIT_EV_DEADLINE, INIT_SYSLOG},
    {INIT_SYSLOG, INIT_EV_DONE, INIT_LINK},
    {INIT_SYSLOG, INIT_EV_DEADLINE, INIT_LINK},
    {INIT_LINK, INIT_EV_DONE, INIT_DAEMONS},
    {INIT_LINK, INIT_EV_DEADLINE, INIT_DAEMONS},
    {INIT_DAEMONS, INIT_EV_DONE, INIT_RUNNING},
    {INIT_BRINGUP, INIT_EV_STOP, INIT_STOPPING},
    {INIT_SYSLOG, INIT_EV_STOP, INIT_STOPPING},
    {INIT_LINK, INIT_EV_STOP, INIT_STOPPING},
    {INIT_DAEMONS, INIT_EV_STOP, INIT_STOPPING},
    {INIT_RUNNING, INIT_EV_STOP, INIT_STOPPING},
    {INIT_STOPPING, INIT_EV_ALL_ENDED, INIT_STOPPED},
    {INIT_STOPPING, INIT_EV_DEADLINE, INIT_KILLING},
    {INIT_KILLING, INIT_EV_ALL_ENDED, INIT_STOPPED},
    {INIT_KILLING, INIT_EV_DEADLINE, INIT_STOPPED},
    {INIT_STOPPED, INIT_EV_DONE, INIT_BRINGUP},
    {INIT_STOPPED, INIT_EV_HALT, INIT_HALTED},
};

// A failed start counts as an end: a daemon that cannot start is given up
// like one that keeps crashing, until it is tried again. A stop leaves
// every daemon to the stop.
constexpr daemon_transition DAEMON_TRANSITIONS[] = {
    {INIT_DAEMON_IDLE, INIT_DEV_STARTED, INIT_DAEMON_RUNNING},
    {INIT_DAEMON_IDLE, INIT_DEV_DETACHES, INIT_DAEMON_DETACHING},
    {INIT_DAEMON_IDLE, INIT_DEV_ENDED, INIT_DAEMON_WAITING},
    {INIT_DAEMON_DETACHING, INIT_DEV_HANDED_OVER, INIT_DAEMON_RUNNING},
    {INIT_DAEMON_DETACHING, INIT_DEV_ENDED, INIT_DAEMON_WAITING},
    {INIT_DAEMON_DETACHING, INIT_DEV_LIMIT, INIT_DAEMON_GIVEN_UP},
    {INIT_DAEMON_DETACHING, INIT_DEV_STOP, INIT_DAEMON_IDLE},
    {INIT_DAEMON_RUNNING, INIT_DEV_ENDED, INIT_DAEMON_WAITING},
    {INIT_DAEMON_RUNNING, INIT_DEV_LIMIT, INIT_DAEMON_GIVEN_UP},
    {INIT_DAEMON_RUNNING, INIT_DEV_STOP, INIT_DAEMON_IDLE},
    {INIT_DAEMON_WAITING, INIT_DEV_STARTED, INIT_DAEMON_RUNNING},
    {INIT_DAEMON_WAITING, INIT_DEV_DETACHES, INIT_DAEMON_DETACHING},
    {INIT_DAEMON_WAITING, INIT_DEV_ENDED, INIT_DAEMON_WAITING},
    {INIT_DAEMON_WAITING, INIT_DEV_LIMIT, INIT_DAEMON_GIVEN_UP},
    {INIT_DAEMON_WAITING, INIT_DEV_STOP, INIT_DAEMON_IDLE},
    {INIT_DAEMON_GIVEN_UP, INIT_DEV_STOP, INIT_DAEMON_IDLE},
    {INIT_DAEMON_GIVEN_UP, INIT_DEV_RETRY, INIT_DAEMON_WAITING},
};

// A board's bring-up may build networks and radios; the early services'
// ready paths and the link's start are quick when they work at all. The stop's deadlines are
// the board's grace.
constexpr init_state_facts STATES[] = {
    {INIT_OFF, "off", 0, nullptr},
    {INIT_BRINGUP, "bringup", 120000, "the bring-up still runs: booting on"},
    {INIT_SYSLOG, "syslog", 10000, nullptr},
    {INIT_LINK, "link", 30000, "the link's start still runs: booting on"},
    {INIT_DAEMONS, "daemons", 0, nullptr},
    {INIT_RUNNING, "running", 0, nullptr},
    {INIT_STOPPING, "stopping", 0, nullptr},
    {INIT_KILLING, "killing", 0, "processes left after SIGKILL: going on without them"},
    {INIT_STOPPED, "stopped", 0, nullptr},
    {INIT_HALTED, "halted", 0, nullptr},
};

constexpr bool one_row_per_state_in_order()
{
    if (sizeof STATES / sizeof STATES[0] != INIT_STATE_COUNT)
        return false;
    for (size_t i = 0; i < INIT_STATE_COUNT; ++i) {
        if (STATES[i].state != static_cast<init_state>(i))
            return false;
    }
    return true;
}
static_assert(one_row_per_state_in_order(), "the row of each state at its index");

} // namespace

init_state init_next(init_state state, init_event event)
{
    return follow(TRANSITIONS, state, event);
}

init_daemon_state init_daemon_next(init_daemon_state state, init_daemon_event event)
{
    return follow(DAEMON_TRANSITIONS, state, event);
}

const init_state_facts *init_state_row(init_state state)
{
    return state >= 0 && state < INIT_STATE_COUNT ? &STATES[state] : nullptr;
}

const char *init_state_name(init_state state)
{
    const init_state_facts *row = init_state_row(state);
    return row != nullptr ? row->name : "?";
}
