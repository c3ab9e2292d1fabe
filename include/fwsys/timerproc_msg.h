/* SPDX-License-Identifier: ISC */
/* Control datagrams of timerd: the header and the control word.
 * Wire format, do not change: four 32-bit words in the host's byte order,
 * then at most TIMERPROC_PAYLOAD_MAX payload bytes. */
#ifndef TIMERPROC_MSG_H
#define TIMERPROC_MSG_H

#include <stdint.h>

#define TIMERPROC_SOCKET "/tmp/ipc_timerproc"
#define TIMERPROC_BUF_SIZE 512
#define TIMERPROC_PAYLOAD_MAX (TIMERPROC_BUF_SIZE - 16)

/* Control word: interval in seconds (0 stops, TIMERPROC_ONCE runs once),
 * a parameter byte, and flags. */
#define TIMERPROC_INTERVAL_MASK 0x0000FFFFu
#define TIMERPROC_ONCE 0x0000FFFFu
#define TIMERPROC_PARAM_MASK 0x00FF0000u
#define TIMERPROC_PARAM_SHIFT 16
#define TIMERPROC_FLAGS_MASK 0xFF000000u
#define TIMERPROC_IMMEDIATE 0x20000000u
#define TIMERPROC_FORK 0x40000000u
#define TIMERPROC_REPEAT 0x80000000u

struct timerproc_msg {
    uint32_t reserved;
    int32_t id;
    uint32_t control;
    uint32_t payload_len;
};

#ifdef __cplusplus
#include <stddef.h>
static_assert(offsetof(timerproc_msg, reserved) == 0);
static_assert(offsetof(timerproc_msg, id) == 4);
static_assert(offsetof(timerproc_msg, control) == 8);
static_assert(offsetof(timerproc_msg, payload_len) == 12);
static_assert(sizeof(timerproc_msg) == 16);
#endif

#endif
