// SPDX-License-Identifier: ISC
#include "watchdog.h"

#include <fwsys/fwcommon.h>
#include "os.h"
#include "redial.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

wanwatch_state wanwatch;

namespace {

constexpr unsigned POLL_SECONDS = 1;
// A port that has just lost its carrier often gets it back within seconds
// (a cable re-plugged, the modem retraining): only a second reading stands.
constexpr unsigned PORT_RECHECK_SECONDS = 5;

void kill_ppp_daemon()
{
    int pid = pidof(PPP_DAEMON_NAME);
    if (pid > 0)
        os_kill(pid, SIGKILL);
}

// The child prepares and starts the re-dial; the parent waits for it so that
// no poll runs, and no second re-dial starts, while one is under way.
void run_redial_child()
{
    pid_t child = os_fork();
    if (child < 0) {
        perror("fork failed");
        exit(1);
    }
    if (child == 0) {
        redial_child();
        exit(0);
    }
    // SIGUSR1 is installed with restart semantics, so the wait goes on
    // through it; the status tells the watchdog nothing it acts on.
    os_waitpid(child, nullptr);
}

// Read as atoi reads (leading blanks, a sign, digits up to the first other
// character; no number gives 0), but a number outside int is brought to
// its nearest end: atoi's overflow differs between a 64-bit build and the
// 32-bit target, and 4294967295 must not become -1 on one of them.
int countdown_from(const char *text)
{
    const long value = strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

void request_redial(int)
{
    wanwatch.redial_forced = 1;
    wanwatch.redial_pending = 1;
}

void watchdog_init(const char *countdown_text)
{
    wanwatch.redial_timeout = countdown_from(countdown_text);
    wanwatch.redial_countdown = wanwatch.redial_timeout;
}

void wanwatch_poll()
{
    if (!wanwatch.redial_forced)
        os_sleep(POLL_SECONDS);

    int port_link = get_wan_link_state();
    if (port_link == 0) {
        os_sleep(PORT_RECHECK_SECONDS);
        port_link = get_wan_link_state();
    }
    if (port_link == 0) {
        // Nothing can be dialled without a carrier: keep the re-dial for
        // the first poll that has one.
        kill_ppp_daemon();
        wanwatch.redial_forced = 0;
        wanwatch.redial_countdown = wanwatch.redial_timeout;
        wanwatch.redial_pending = 1;
        return;
    }

    if (!wanwatch.redial_forced && check_wan_link(0) != 0) {
        // A connection seen up gets half the grace of a fresh re-dial.
        wanwatch.redial_countdown = wanwatch.redial_timeout >> 1;
        return;
    }

    if (wanwatch.redial_forced || wanwatch.redial_countdown <= 0) {
        kill_ppp_daemon();
        wanwatch.redial_pending = 1;
    }
    if (wanwatch.redial_countdown > 0 && !wanwatch.redial_forced)
        --wanwatch.redial_countdown;
    else
        wanwatch.redial_countdown = wanwatch.redial_timeout;

    if (!wanwatch.redial_pending)
        return;
    wanwatch.redial_pending = 0;
    wanwatch.redial_forced = 0;
    run_redial_child();
}
