// SPDX-License-Identifier: ISC
/* The daemons' waits and nothing else, for their idle figures:
 *   bare_loop select   select with a one-second timeout (timerd)
 *   bare_loop sleep    sleep(1) (wanwatch)
 *   bare_loop itimer   a 500 ms interval timer and pause (buttond) */
#include <signal.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

static void tick(int sig)
{
    (void)sig;
}

int main(int argc, char **argv)
{
    const char *mode = argc == 2 ? argv[1] : "";
    if (strcmp(mode, "select") == 0) {
        for (;;) {
            struct timeval timeout = {1, 0};
            select(0, NULL, NULL, NULL, &timeout);
        }
    }
    if (strcmp(mode, "sleep") == 0) {
        for (;;)
            sleep(1);
    }
    if (strcmp(mode, "itimer") == 0) {
        signal(SIGALRM, tick);
        struct itimerval period = {{0, 500000}, {0, 500000}};
        setitimer(ITIMER_REAL, &period, NULL);
        for (;;)
            pause();
    }
    return 2;
}
