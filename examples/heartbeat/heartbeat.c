// SPDX-License-Identifier: ISC
/* heartbeat: a service as small as one gets, for process 1 to supervise. It
 * logs a line through syslog every minute and ends on SIGTERM, which it
 * waits for rather than catches, so that none arrives unseen between two
 * beats. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <syslog.h>
#include <time.h>

int main(void)
{
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, NULL);
    openlog("heartbeat", LOG_PID, LOG_DAEMON);
    syslog(LOG_INFO, "started");
    const struct timespec minute = {60, 0};
    for (unsigned long beat = 1;; ++beat) {
        int sig = sigtimedwait(&term, NULL, &minute);
        if (sig == SIGTERM)
            break;
        if (sig < 0 && errno == EAGAIN)
            syslog(LOG_INFO, "beat %lu", beat);
    }
    syslog(LOG_INFO, "ending on SIGTERM");
    closelog();
    return 0;
}
