// SPDX-License-Identifier: ISC
#include "child_setup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

void child_new_session()
{
    // Handlers first: a signal that arrives once the mask is cleared finds
    // the default action, not the parent's handler.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
}

void child_streams(int out_fd, int err_fd)
{
    // Output first: an out_fd that is 0 is still there to copy before
    // standard input is replaced.
    if (out_fd >= 0)
        dup2(out_fd, 1);
    if (err_fd >= 0)
        dup2(err_fd, 2);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        if (null_fd > 0)
            close(null_fd);
    }
    if (out_fd > 2)
        close(out_fd);
    if (err_fd > 2 && err_fd != out_fd)
        close(err_fd);
}

void close_from(int lowest)
{
    // The open ones, when /proc is there; else every number a descriptor
    // may have.
    DIR *fds = opendir("/proc/self/fd");
    if (fds != nullptr) {
        int own = dirfd(fds);
        while (const dirent *e = readdir(fds)) {
            char *end;
            long fd = strtol(e->d_name, &end, 10);
            if (*end == '\0' && e->d_name[0] != '\0' && fd >= lowest && fd != own)
                close(static_cast<int>(fd));
        }
        closedir(fds);
        return;
    }
    rlimit lim {};
    int top = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536 ? static_cast<int>(lim.rlim_cur) : 65536;
    for (int fd = lowest; fd < top; ++fd)
        close(fd);
}
