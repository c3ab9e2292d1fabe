// SPDX-License-Identifier: ISC
// Built-in procedures of the test build of timerd, linked instead of the
// real ones: every start, run and control message leaves one line in
// TIMERD_PROBE_LOG for the integration tests to read. A forked run then
// stays while TIMERD_PROBE_GATE exists, so that a test can end several
// children at a moment of its choosing.
#include "timerproc.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 0 too: a datagram for id 0 must never reach a procedure.
constexpr int PROBE_IDS[] = {21, 22, 23, 24, 0};
timerproc probes[sizeof PROBE_IDS / sizeof PROBE_IDS[0]];

// One write per line, appended: runs in several children may log at once.
void log_line(const char *line)
{
    const int fd = open(TIMERD_PROBE_LOG, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    if (write(fd, line, strlen(line)) < 0)
        perror(TIMERD_PROBE_LOG);
    close(fd);
}

// Logs what reached it, then lets the default handling apply the control
// word.
int log_message(timerproc_msg *msg, int id, void *payload, unsigned payload_len, timerproc *)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(payload);
    unsigned sum = 0;
    for (unsigned i = 0; i < payload_len; ++i)
        sum += bytes[i];
    char line[160];
    snprintf(line, sizeof line, "msg pid=%d id=%d reserved=%u control=%u len=%u sum=%u\n", static_cast<int>(getpid()),
             id, static_cast<unsigned>(msg->reserved), static_cast<unsigned>(msg->control), payload_len, sum);
    log_line(line);
    return 1;
}

int log_run(timerproc *rec)
{
    char line[160];
    snprintf(line, sizeof line, "run pid=%d id=%d busy=%d param=%u\n", static_cast<int>(getpid()),
             static_cast<int>(rec->id), static_cast<int>(rec->busy), static_cast<unsigned>(rec->param));
    log_line(line);
    while (rec->busy == 0 && access(TIMERD_PROBE_GATE, F_OK) == 0)
        usleep(10 * 1000);
    return 0;
}

} // namespace

int timerproc_init_misc()
{
    struct stat st;
    const bool bound = stat(TIMERPROC_SOCKET, &st) == 0 && S_ISSOCK(st.st_mode);
    char line[64];
    snprintf(line, sizeof line, "init pid=%d socket=%d\n", static_cast<int>(getpid()), bound);
    log_line(line);

    for (size_t i = 0; i < sizeof probes / sizeof probes[0]; ++i) {
        timerproc &rec = probes[i];
        memset(&rec, 0, sizeof rec);
        rec.id = PROBE_IDS[i];
        rec.ipc_handler = log_message;
        rec.proc = log_run;
        strncpy(rec.name, "Probe", sizeof rec.name - 1);
        if (register_timerproc(&rec) != 0)
            return -1;
    }
    return 0;
}
