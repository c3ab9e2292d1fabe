// SPDX-License-Identifier: ISC
// wanwatch: the WAN link watchdog. Usage: wanwatch COUNTDOWN
#include "watchdog.h"

#include <fwsys/launcher.h>

#include <signal.h>
#include <syslog.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return -1;
    // The syslog's name for the daemon and its plug-in's re-dials: glibc
    // takes the program's name when nobody opens the log, musl none at all.
    openlog("wanwatch", 0, LOG_USER);
    // Before anything that takes time: a re-dial request that comes while
    // the watchdog starts must not end it, as the default action would.
    signal(SIGUSR1, request_redial);
    // Opened once here, the plug-in is inherited by every re-dial child.
    init_service();
    watchdog_init(argv[1]);
    for (;;)
        wanwatch_poll();
}
