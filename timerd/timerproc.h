/* SPDX-License-Identifier: ISC */
// Timer procedures: the 32-slot table, control messages and the tick.
#pragma once

#include <fwsys/timerproc_msg.h>

#include <stddef.h>
#include <stdint.h>

struct timerproc;

// Returns 0 when the message is fully handled; any other value lets the
// default handling run after it.
using ipc_handler_fn = int (*)(timerproc_msg *msg, int id, void *payload, unsigned payload_len, timerproc *rec);
using timerproc_fn = int (*)(timerproc *rec);

constexpr int TIMERPROC_SLOTS = 32;
constexpr int TIMERPROC_NAME_SIZE = 32;

// One timer procedure, kept by its owner in static storage. Shared with the
// procedures, which receive a pointer to their own record: field order and
// widths are fixed.
struct timerproc {
    uint32_t reserved;
    int32_t id;
    ipc_handler_fn ipc_handler;
    uint32_t flags;     // bits 24-31 of the arming control word
    uint32_t interval;  // seconds, 0 to 65535
    int32_t base_time;  // start of the current interval; 0: disarmed
    timerproc_fn proc;
    uint32_t param;     // bits 16-23 of the arming control word
    int32_t busy;       // 1 during an in-process run
    char name[TIMERPROC_NAME_SIZE];
};

struct timerd_state {
    timerproc *timerproc_table[TIMERPROC_SLOTS];
    // The clock at the start of the latest tick.
    int32_t last_tick;
};

// All of the daemon's state besides the records, which their owners keep.
extern timerd_state timerd;

// Clears the table and registers the built-in procedures.
int timerproc_init();
// Registers the built-in procedures; provided by the procedures' module.
int timerproc_init_misc();

int register_timerproc(timerproc *rec);
int ipcproc(timerproc_msg *msg, int id, void *payload, unsigned payload_len);
int ipcproc_def(timerproc_msg *msg, int id, void *payload, unsigned payload_len, timerproc *rec);
int timer_ticker();

// The record is shared with procedures compiled apart from the daemon, on a
// target with 4-byte pointers; the host build has 8-byte ones.
static_assert(sizeof(void *) == 4 || sizeof(void *) == 8);
constexpr bool TIMERPROC_PTR4 = sizeof(void *) == 4;
static_assert(offsetof(timerproc, reserved) == 0);
static_assert(offsetof(timerproc, id) == 4);
static_assert(offsetof(timerproc, ipc_handler) == 8);
static_assert(offsetof(timerproc, flags) == (TIMERPROC_PTR4 ? 12 : 16));
static_assert(offsetof(timerproc, interval) == (TIMERPROC_PTR4 ? 16 : 20));
static_assert(offsetof(timerproc, base_time) == (TIMERPROC_PTR4 ? 20 : 24));
static_assert(offsetof(timerproc, proc) == (TIMERPROC_PTR4 ? 24 : 32));
static_assert(offsetof(timerproc, param) == (TIMERPROC_PTR4 ? 28 : 40));
static_assert(offsetof(timerproc, busy) == (TIMERPROC_PTR4 ? 32 : 44));
static_assert(offsetof(timerproc, name) == (TIMERPROC_PTR4 ? 36 : 48));
static_assert(sizeof(timerproc) == (TIMERPROC_PTR4 ? 68 : 80));
