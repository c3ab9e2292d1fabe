// SPDX-License-Identifier: ISC
// init: process 1 of the firmware. It mounts the basic file systems and the
// store's flash, brings the board up, starts the log daemon, the WAN link,
// the daemons and a console shell, then serves the contract the programs
// rely on: SIGUSR1 applies the change named in "action_service", SIGTERM
// stops every process and reboots, SIGUSR2 powers off. It starts the
// daemons again when they end and feeds the hardware watchdog.
#include "child_setup.h"
#include "device_board.h"
#include "init_core.h"
#include "os_procs.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Process 1's state: the core's and its board's.
device_state device;
init_board board;
init_core core;

} // namespace

int main()
{
    // What the starter left open (a sandbox's, a boot loader's) would reach
    // every child.
    close_from(3);
    // Signals first: a request sent while the board comes up is kept.
    board = device_board(&device);
    if (init_setup(&core, &board) < 0) {
        perror("init: signals");
        return 1;
    }
    // It reboots the machine, so it runs as process 1 only (of the board
    // or of a sandbox's pid namespace, where a reboot ends the namespace).
    if (getpid() != 1) {
        fputs("init: must run as process 1\n", stderr);
        return 1;
    }
    setsid();
    umask(022);
    if (chdir("/") < 0)
        perror("init: chdir /");
    // The kernel passes no search path; a sandbox's is kept.
    setenv("PATH", "/sbin:/usr/sbin:/bin:/usr/bin", 0);
    // The plug-in's entries log from the init's children: under the init's
    // name, which musl, unlike glibc, does not take from the program.
    openlog("init", 0, LOG_USER);
    init_power_on(&core);
    for (;;)
        init_wait(&core);
}
