// SPDX-License-Identifier: ISC
/* Preloaded into a program under test: once the program and its libraries
 * are loaded, takes every free file descriptor, so that the program's own
 * first open or socket fails with EMFILE. */
#include <sys/resource.h>
#include <unistd.h>

/* Few enough to fill at once. */
#define FD_LIMIT 64

__attribute__((constructor)) static void take_every_descriptor(void)
{
    struct rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur > FD_LIMIT) {
        lim.rlim_cur = FD_LIMIT;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    while (dup(STDERR_FILENO) >= 0) {
    }
}
