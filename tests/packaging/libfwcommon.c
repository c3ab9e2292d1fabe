// SPDX-License-Identifier: ISC
/* A C program built against an installed root (libfwcommon.pc or the CMake
 * package): calls that need neither the board nor a running daemon. */
#include <fwsys/fwcommon.h>
#include <fwsys/timerproc_msg.h>

#include <errno.h>
#include <string.h>

#include "expect.h"

int main(void)
{
    static const unsigned char addr[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    char text[ETHER_TEXT_SIZE];
    const char *name;

    expect("ether_etoa", strcmp(ether_etoa(addr, text), "02:1A:2B:3C:4D:5E") == 0);
    name = wl_param(0, "ssid");
    expect("wl_param", name != NULL && strcmp(name, "wl0_ssid") == 0);
    expect("pidof finds no such process", pidof("no-such-proc") == 0);
    expect("check_action without a lock", check_action() == 0);
    errno = 0;
    expect("no timerd listens", ipc_send_timerproc_def(11, 0, 0, 0, 0) == -1 && errno == ENOENT);
    return failures == 0 ? 0 : 1;
}
