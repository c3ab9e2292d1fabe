// SPDX-License-Identifier: ISC
/* Preloaded into buttond: every setitimer call appends one line to
 * ITIMER_LOG, "WHICH FIRST_SEC FIRST_USEC EVERY_SEC EVERY_USEC", before the
 * real call sets the timer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

int setitimer(__itimer_which_t which, const struct itimerval *value, struct itimerval *old)
{
    char line[128];
    int len = snprintf(line, sizeof line, "%d %ld %ld %ld %ld\n", (int)which, (long)value->it_value.tv_sec,
                       (long)value->it_value.tv_usec, (long)value->it_interval.tv_sec,
                       (long)value->it_interval.tv_usec);
    int fd = open(ITIMER_LOG, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, line, (size_t)len) != len)
            perror(ITIMER_LOG);
        close(fd);
    }
    int (*real)(__itimer_which_t, const struct itimerval *, struct itimerval *) =
        (int (*)(__itimer_which_t, const struct itimerval *, struct itimerval *))dlsym(RTLD_NEXT, "setitimer");
    return real(which, value, old);
}
