// SPDX-License-Identifier: ISC
/* The core's interface is a C header: this file is compiled as C. */
#include "init_core.h"

int init_header_is_c(void);

int init_header_is_c(void)
{
    struct init_board board = {0};
    board.grace_ms = 1;
    return board.grace_ms + INIT_RUNNING;
}
