// SPDX-License-Identifier: ISC
// buttond: watches the reset button in the background. A short press
// reboots the device, a long one restores the factory configuration first.
#include "button_monitor.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

int main(void)
{
    const pid_t pid = fork();
    if (pid < 0)
        exit(0);
    if (pid > 0)
        _exit(0);
    setsid();
    signal(SIGALRM, period_check);
    set_period(0, IDLE_PERIOD_USEC);
    for (;;)
        pause();
}
