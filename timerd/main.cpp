// SPDX-License-Identifier: ISC
// timerd: runs the timer procedures built into it on a one-second tick, as
// other processes arm and stop them through the control socket.
#include "control_socket.h"
#include <fwsys/launcher.h>
#include "loop.h"
#include "timerproc.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Exit status 251.
constexpr int EXIT_NO_SOCKET = -5;

// Reaps every child that has ended, forked procedure runs included; the
// daemon never asks how they ended.
void sigchld_reaper(int)
{
    const int saved_errno = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0)
        usleep(1000);
    signal(SIGCHLD, sigchld_reaper);
    errno = saved_errno;
}

} // namespace

int main(int, char **)
{
    // The syslog's name for the daemon: glibc takes the program's name when
    // nobody opens the log, musl none at all.
    openlog("timerd", 0, LOG_USER);
    signal(SIGCHLD, sigchld_reaper);
    init_service();
    set_start_clock();
    const int sock = open_control_socket();
    if (sock < 0) {
        release_service();
        return EXIT_NO_SOCKET;
    }
    timerproc_init();
    for (;;)
        serve_pass(sock);
}
