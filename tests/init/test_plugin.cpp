// SPDX-License-Identifier: ISC
// The service plug-in of the init's sandbox test: its entries say on
// syslog which process called them; "crash" takes its caller down, "hang"
// never returns.
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

extern "C" {

void start_wan_redial(void);
void restart_testchange(void);
void restart_crash(void);
void restart_hang(void);

void start_wan_redial(void)
{
    syslog(LOG_INFO, "start_wan_redial in pid %d", static_cast<int>(getpid()));
}

void restart_testchange(void)
{
    syslog(LOG_INFO, "restart_testchange in pid %d", static_cast<int>(getpid()));
}

void restart_crash(void)
{
    abort();
}

void restart_hang(void)
{
    syslog(LOG_INFO, "restart_hang in pid %d", static_cast<int>(getpid()));
    for (;;)
        pause();
}
}
