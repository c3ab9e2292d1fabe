// SPDX-License-Identifier: ISC
// timerd's control datagrams on their way in: each one is sent on a socket
// pair and taken by the daemon's own receive path into the real table
// (WlanTrack and two probes), with a tick after it when the input says so.
// The clock is a number and fork never forks (timerd's fake system calls);
// nothing in the daemon's process may sleep, signal, log or touch the
// store: any call the fakes record fails the run.
//
// Input: records of a 16-bit big-endian length, that many datagram bytes
// (at most 1024; fewer when the input ends) and a signed byte S: when not
// 0, the clock moves by S seconds and the tick runs; -128 sets the clock to
// the next four bytes (big-endian) instead, as anyone may.
#include "control_socket.h"
#include "fake_platform.h"
#include "fake_timerd_os.h"
#include "timerproc.h"

#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

namespace {

constexpr int32_t START_DATE = 218160000;
constexpr size_t DATAGRAM_MAX = 1024;
constexpr int SET_CLOCK = -128;
constexpr pid_t CHILD = 4242;
constexpr int PROBE_ID = 12;
constexpr int IDLE_ID = 13;

struct harness {
    int sender = -1;
    int receiver = -1;
    timerproc probe;
    timerproc idle; // a control handler and no procedure
    volatile unsigned char payload_sink;
};

harness h;

// Reads every byte it is given, so that a payload past the buffer is caught;
// handles a payload that starts with an odd byte itself.
int probe_handler(timerproc_msg *msg, int, void *payload, unsigned payload_len, timerproc *)
{
    if (payload_len != msg->payload_len || payload_len > TIMERPROC_PAYLOAD_MAX ||
        payload != reinterpret_cast<unsigned char *>(msg) + sizeof *msg)
        abort();
    const auto *bytes = static_cast<const unsigned char *>(payload);
    for (unsigned i = 0; i < payload_len; ++i)
        h.payload_sink = bytes[i];
    return payload_len > 0 && (bytes[0] & 1) != 0 ? 0 : 1;
}

int probe_proc(timerproc *rec)
{
    if (rec->busy != 1)
        abort();
    return 0;
}

void register_probe(timerproc *rec, int id, timerproc_fn proc)
{
    memset(rec, 0, sizeof *rec);
    rec->id = id;
    rec->ipc_handler = probe_handler;
    rec->proc = proc;
    if (register_timerproc(rec) < 0)
        abort();
}

void check_table()
{
    for (const timerproc *rec : timerd.timerproc_table) {
        if (rec == nullptr)
            break;
        const bool once = rec->interval == TIMERPROC_ONCE;
        if (rec->interval > TIMERPROC_INTERVAL_MASK || (rec->flags & ~TIMERPROC_FLAGS_MASK) != 0 ||
            rec->param > 0xFF || rec->busy != 0 || (once && (rec->flags & TIMERPROC_REPEAT) != 0) ||
            (rec->interval == 0 && (rec->base_time != 0 || rec->flags != 0)))
            abort();
    }
    // Nothing but the pretended forks of procedures that ask for a child.
    for (const std::string &call : fake::calls()) {
        if (call != "fork")
            abort();
    }
}

void deliver(const uint8_t *datagram, size_t size)
{
    if (send(h.sender, datagram, size, 0) != static_cast<ssize_t>(size))
        abort();
    receive_control(h.receiver);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) < 0)
        abort();
    h.sender = pair[0];
    h.receiver = pair[1];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fake::reset();
    fake::timerd_os().now = START_DATE;
    fake::fw_os().pretend_fork = CHILD;
    timerd.last_tick = fake::timerd_os().now;
    if (timerproc_init() < 0)
        abort();
    register_probe(&h.probe, PROBE_ID, probe_proc);
    register_probe(&h.idle, IDLE_ID, nullptr);
    const uint8_t *p = data, *end = data + size;
    while (end - p >= 2) {
        size_t length = size_t(p[0]) << 8 | p[1];
        p += 2;
        if (length > DATAGRAM_MAX)
            length = DATAGRAM_MAX;
        if (length > size_t(end - p))
            length = size_t(end - p);
        deliver(p, length);
        p += length;
        if (p < end) {
            const int step = static_cast<int8_t>(*p++);
            // The clock wraps at the end of 32-bit time, as the daemon's does.
            uint32_t clock = static_cast<uint32_t>(fake::timerd_os().now) + static_cast<uint32_t>(step);
            if (step == SET_CLOCK && end - p >= 4) {
                clock = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                p += 4;
            }
            fake::timerd_os().now = static_cast<int32_t>(clock);
            if (step != 0)
                timer_ticker();
        }
        check_table();
    }
    return 0;
}
