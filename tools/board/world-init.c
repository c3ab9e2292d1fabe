// SPDX-License-Identifier: ISC
/* The first process of the board's world, in the world's own process
 * namespace (started by "unshare -p -f"): what the world starts and leaves
 * behind is handed to it when its parent ends, so that the router's init
 * never sees the world's processes. It reaps them for as long as the world
 * lives, and ends on SIGTERM (the router's stop before a reboot), which
 * takes the whole world down with it: the first process of a namespace
 * would ignore the signal without asking for it.
 *
 * Both signals stay blocked and are taken by sigwaitinfo: a child that
 * ends between a waitpid and the wait for the next signal leaves SIGCHLD
 * pending, and is reaped at once. */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

int main(void)
{
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGCHLD);
    sigaddset(&wanted, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &wanted, NULL) < 0) {
        perror("world-init: sigprocmask");
        return 1;
    }
    for (;;) {
        while (waitpid(-1, NULL, WNOHANG) > 0) {
        }
        int sig = sigwaitinfo(&wanted, NULL);
        if (sig == SIGTERM)
            return 0;
        if (sig < 0 && errno != EINTR) {
            perror("world-init: sigwaitinfo");
            return 1;
        }
    }
}
