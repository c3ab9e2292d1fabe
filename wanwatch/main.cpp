// wanwatch: the WAN link watchdog. Usage: wanwatch COUNTDOWN
#include "watchdog.h"

#include "launcher.h"

#include <signal.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return -1;
    // Opened once here, the plug-in is inherited by every re-dial child.
    init_service();
    signal(SIGUSR1, request_redial);
    watchdog_init(argv[1]);
    for (;;)
        wanwatch_poll();
}
