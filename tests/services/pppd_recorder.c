// SPDX-License-Identifier: ISC
/* Stands in for pppd: records how it was started (its arguments, one a
 * line, then its blocked signals and whether it leads its own session) in
 * PPPD_RECORD, replaced atomically so that a reader never sees half. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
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
    fprintf(out, "blocked=%d session_leader=%d\n", any, getsid(0) == getpid());
    fclose(out);
    return rename(PPPD_RECORD ".new", PPPD_RECORD) == 0 ? 0 : 1;
}
