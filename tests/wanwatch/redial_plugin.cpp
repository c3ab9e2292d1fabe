// SPDX-License-Identifier: ISC
// Stand-in service plug-in for the watchdog's end-to-end tests. Loading it
// appends "load PID" to REDIAL_LOG (and raises SIGUSR1 while
// REDIAL_REQUEST_AT_LOAD exists); each call of start_wan_redial appends:
//   begin PID PPID MONOTONIC-SECONDS LINK-FILE-PRESENT(0/1)
//   end PID
// and between them it waits as long as REDIAL_HOLD exists, so a test can keep
// a re-dial child under way.
#include "redial_plugin.h"

#include "redial.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace {

void append_line(const char *line, int len)
{
    int fd = open(REDIAL_LOG, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write per line with O_APPEND: lines of successive children never mix.
    if (write(fd, line, static_cast<size_t>(len)) != len)
        perror(REDIAL_LOG);
    close(fd);
}

// Shows which process opened the plug-in: the watchdog at start-up, never
// its re-dial children, which inherit it.
__attribute__((constructor)) void record_load()
{
    char line[32];
    int len = snprintf(line, sizeof line, "load %d\n", static_cast<int>(getpid()));
    append_line(line, len);
    if (access(REDIAL_REQUEST_AT_LOAD, F_OK) == 0)
        raise(SIGUSR1);
}

} // namespace

void start_wan_redial(void)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[128];
    int len = snprintf(line, sizeof line, "begin %d %d %ld.%09ld %d\n", static_cast<int>(getpid()),
                       static_cast<int>(getppid()), static_cast<long>(now.tv_sec), static_cast<long>(now.tv_nsec),
                       access(PPP_LINK_FILE, F_OK) == 0 ? 1 : 0);
    append_line(line, len);
    while (access(REDIAL_HOLD, F_OK) == 0)
        usleep(20 * 1000);
    len = snprintf(line, sizeof line, "end %d\n", static_cast<int>(getpid()));
    append_line(line, len);
}
