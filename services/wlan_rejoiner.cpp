// SPDX-License-Identifier: ISC
#include "wlan_rejoiner.h"

#include "child_setup.h"
#include "join_system.h"

#include <fwsys/fwcommon.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

namespace {

// SIGTERM's default action ends a rejoiner at once; its end is waited for
// so that no ask of the old one meets the new join's.
constexpr int END_WAIT_MS = 5000;
constexpr int END_POLL_MS = 20;

} // namespace

void rejoiner_end()
{
    if (killall(REJOINER_NAME, SIGTERM) <= 0)
        return;
    const timespec poll{0, END_POLL_MS * 1000000L};
    for (int waited = 0; waited < END_WAIT_MS && pidof(REJOINER_NAME) > 0; waited += END_POLL_MS)
        nanosleep(&poll, nullptr);
}

int rejoiner_start(const wlan_target &target)
{
    // The init kills the change's process group as soon as the change
    // ends: the caller returns only once the rejoiner has left it.
    int left[2];
    if (pipe2(left, O_CLOEXEC) < 0)
        return -1;
    pid_t pid = fork();
    if (pid != 0) {
        close(left[1]);
        char byte;
        while (pid > 0 && read(left[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(left[0]);
        return pid;
    }
    // The target's texts are this process's own copy of the caller's.
    closelog();
    child_new_session();
    close(left[0]);
    close(left[1]);
    prctl(PR_SET_NAME, REJOINER_NAME);
    int null_fd = open("/dev/null", O_WRONLY);
    child_streams(null_fd, null_fd);
    close_from(3);
    if (chdir("/") != 0)
        _exit(1);
    rejoin(SYSTEM_JOIN, target);
    _exit(0);
}
