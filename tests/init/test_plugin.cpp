// SPDX-License-Identifier: ISC
// The service plug-in of the init's sandbox test: its entries say on
// syslog which process called them; "crash" takes its caller down, "hang"
// never returns, "leaver" returns leaving a process behind in its group and
// one in a session of its own, as a change that starts pppd does.
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

extern "C" {

void start_wan_redial(void);
void restart_testchange(void);
void restart_crash(void);
void restart_hang(void);
void restart_leaver(void);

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

void restart_leaver(void)
{
    pid_t in_group = fork();
    if (in_group == 0) {
        for (;;)
            pause();
    }
    pid_t own_session = fork();
    if (own_session == 0) {
        setsid();
        for (;;)
            pause();
    }
    syslog(LOG_INFO, "restart_leaver left %d in its group and %d in a session of its own", static_cast<int>(in_group),
           static_cast<int>(own_session));
}
}
