// SPDX-License-Identifier: ISC
/* Stands in for pppd: records how it was started (its arguments, one a
 * line, then its blocked signals, whether it leads its own session, whether
 * its standard streams are /dev/null and whether it was handed any other
 * descriptor) in PPPD_RECORD, replaced atomically so that a reader never
 * sees half. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int streams_on_null(void)
{
    struct stat null_st, st;
    if (stat("/dev/null", &null_st) < 0)
        return 0;
    for (int fd = 0; fd < 3; ++fd) {
        if (fstat(fd, &st) < 0 || !S_ISCHR(st.st_mode) || st.st_rdev != null_st.st_rdev)
            return 0;
    }
    return 1;
}

static int handed_descriptors(void)
{
    for (int fd = 3; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0)
            return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    /* Before this program opens anything itself. */
    int null_streams = streams_on_null();
    int handed = handed_descriptors();
    FILE *out = fopen(PPPD_RECORD ".new", "w");
    if (out == NULL)
        return 1;
    for (int i = 1; i < argc; ++i)
        fprintf(out, "%s\n", argv[i]);
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, NULL, &blocked);
    int any = 0;
    for (int sig = 1; sig < NSIG; ++sig)
        any |= sigismember(&blocked, sig) == 1;
    fprintf(out, "blocked=%d session_leader=%d null_streams=%d handed_descriptors=%d\n", any,
            getsid(0) == getpid(), null_streams, handed);
    fclose(out);
    return rename(PPPD_RECORD ".new", PPPD_RECORD) == 0 ? 0 : 1;
}
