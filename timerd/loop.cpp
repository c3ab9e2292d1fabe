// SPDX-License-Identifier: ISC
#include "loop.h"

#include "control_socket.h"
#include "os.h"
#include "timerproc.h"

void set_start_clock()
{
    const timeval start{START_DATE, 0};
    os_settimeofday(&start);
    timerd.last_tick = os_time();
}

void serve_pass(int sock)
{
    // Made afresh for each pass: Linux select writes the time left into it, so a reused one would
    // run down to zero and ticks would follow without a wait.
    timeval timeout{1, 0};
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock, &readable);
    const int ready = os_select(sock + 1, &readable, &timeout);
    if (ready == 0)
        timer_ticker();
    else if (ready > 0 && FD_ISSET(sock, &readable))
        receive_control(sock);
}
