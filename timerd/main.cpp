// timerd: runs the timer procedures built into it on a one-second tick, as
// other processes arm and stop them through the control socket.
#include "control_socket.h"
#include "launcher.h"
#include "sysdeps.h"
#include "timerproc.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The clock is set to this date at every start: 1976-11-30 00:00:00 UTC.
constexpr time_t START_DATE = 218160000;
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

// A datagram is handled at once; the tick runs only after a full second in
// which neither a datagram nor a signal arrived.
[[noreturn]] void serve(int sock)
{
    for (;;) {
        timeval timeout{1, 0};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(sock, &readable);
        const int ready = select(sock + 1, &readable, nullptr, nullptr, &timeout);
        if (ready == 0)
            timer_ticker();
        else if (ready > 0 && FD_ISSET(sock, &readable))
            receive_control(sock);
    }
}

} // namespace

int main(int, char **)
{
    signal(SIGCHLD, sigchld_reaper);
    init_service();
    const timeval start{START_DATE, 0};
    settimeofday(&start, nullptr);
    last_tick = sys_time();
    const int sock = open_control_socket();
    if (sock < 0) {
        perror("AF_UNIX socket");
        release_service();
        return EXIT_NO_SOCKET;
    }
    timerproc_init();
    serve(sock);
}
