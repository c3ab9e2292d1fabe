// SPDX-License-Identifier: ISC
// The services' status file: a line for each declared service, which `cat`
// or a tool reads without asking process 1 anything.
#include "core_internal.h"

#include "os_procs.h"

#include <stdio.h>

namespace {

constexpr const char *STATE_NAMES[] = {"idle", "starting", "running", "waiting", "given-up"};
static_assert(sizeof STATE_NAMES / sizeof STATE_NAMES[0] == INIT_DAEMON_STATE_COUNT, "a name for every state");

// A line at most: the name, the longest state, a pid and two counts.
constexpr size_t LINE_MAX = 96;

// The ends recorded that are still within the service's window.
int ends_in_window(const init_daemon *d, int64_t now)
{
    unsigned kept = d->ends < static_cast<unsigned>(d->service.limit_ends) ? d->ends : d->service.limit_ends;
    int within = 0;
    for (unsigned i = 0; i < kept; ++i) {
        if (now - d->ends_ms[i] < d->service.limit_window_ms)
            ++within;
    }
    return within;
}

} // namespace

void status_write(const init_core *core)
{
    const char *path = core->board->status_file;
    if (path == nullptr)
        return;
    char text[INIT_SERVICE_MAX * LINE_MAX];
    size_t used = 0;
    int64_t now = os_now_ms();
    for (int i = 0; i < core->daemon_count; ++i) {
        const init_daemon *d = &core->daemons[i];
        int n = snprintf(text + used, sizeof text - used, "%s state=%s pid=%d ends=%d given_up=%s\n", d->service.name,
                         STATE_NAMES[d->state], static_cast<int>(d->pid), ends_in_window(d, now),
                         d->state == INIT_DAEMON_GIVEN_UP ? "yes" : "no");
        if (n < 0 || static_cast<size_t>(n) >= sizeof text - used)
            break;
        used += static_cast<size_t>(n);
    }
    os_replace_file(path, text, used);
}
