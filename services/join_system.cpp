// SPDX-License-Identifier: ISC
#include "join_system.h"

#include <fwsys/fwcommon.h>

#include <errno.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

long long monotonic_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void sleep_for(long long ms)
{
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) < 0 && errno == EINTR) {
    }
}

bool connected()
{
    return get_wlan_sta_connstate() == 1;
}

// The board calls allocate (libnl's messages and sockets): in a child, the
// background's own process keeps its memory as it was.
join_outcome attempt_in_child(const join_seam &seam, const wlan_target &target)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(rejoin_attempt(seam, target));
    int status;
    while (pid > 0 && waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return NOT_ASSOCIATED;
    }
    if (pid < 0 || !WIFEXITED(status))
        return NOT_ASSOCIATED;
    switch (WEXITSTATUS(status)) {
    case JOINED:
        return JOINED;
    case JOIN_REFUSED:
        return JOIN_REFUSED;
    default:
        return NOT_ASSOCIATED;
    }
}

} // namespace

const join_seam SYSTEM_JOIN = {
    .now_ms = monotonic_ms,
    .sleep_ms = sleep_for,
    .associated = connected,
    .ask = wlan_ask,
    .associate_ms = WLAN_ASSOCIATE_MS,
    .attempt_apart = attempt_in_child,
};
