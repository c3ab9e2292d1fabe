// SPDX-License-Identifier: ISC
// timerd's control path against a bare receiver (select and recvfrom on the
// same socket path), both fed by this process with stop messages for
// WlanTrack: datagrams consumed per second, higher is better.
//
// A datagram stays charged to its sender until the receiver has taken it,
// so the sender's SIOCOUTQ falling to 0 says that the receiver has consumed
// everything sent.
#include "bench_common.h"

#include <fwsys/timerproc_msg.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <linux/sockios.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int BLOCKING_SENDS = 20000;
constexpr int PREFILLS = 100;
constexpr char QUEUE_LENGTH_SYSCTL[] = "/proc/sys/net/unix/max_dgram_qlen";
// The kernel's default, and a queue long enough to fill up to the sender's
// buffer for the pre-filled runs (the setting belongs to the sandbox's
// network namespace).
constexpr char DEFAULT_QUEUE[] = "10\n";
constexpr char LONG_QUEUE[] = "100000\n";

constexpr timerproc_msg STOP_WLAN_TRACK = {0, 11, 0, 0};

enum receiver { TIMERD, BARE };

void set_queue_length(const char *text)
{
    int fd = open(QUEUE_LENGTH_SYSCTL, O_WRONLY);
    if (fd < 0 || write(fd, text, strlen(text)) < 0)
        bench_fail(QUEUE_LENGTH_SYSCTL);
    close(fd);
}

pid_t start_receiver(receiver which)
{
    unlink(TIMERPROC_SOCKET);
    const char *timerd[] = {TIMERD_PATH, nullptr};
    const char *bare[] = {BARE_RECEIVER_PATH, nullptr};
    return spawn(which == TIMERD ? timerd : bare, nullptr, nullptr);
}

void stop_receiver(pid_t pid)
{
    kill(pid, SIGKILL);
    wait_exit(pid);
}

int queued_bytes(int fd)
{
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) < 0)
        bench_fail("SIOCOUTQ");
    return queued;
}

void wait_drained(int fd)
{
    while (queued_bytes(fd) > 0)
        sched_yield();
}

bool send_stop(int fd, int flags)
{
    for (;;) {
        if (send(fd, &STOP_WLAN_TRACK, sizeof STOP_WLAN_TRACK, flags) == sizeof STOP_WLAN_TRACK)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// A sender that blocks whenever the queue is full, as every real sender.
double blocking_rate(receiver which)
{
    set_queue_length(DEFAULT_QUEUE);
    pid_t pid = start_receiver(which);
    int fd = connect_datagram(TIMERPROC_SOCKET);
    double start = now_ns();
    for (int i = 0; i < BLOCKING_SENDS; ++i) {
        if (!send_stop(fd, 0))
            bench_fail("send");
    }
    wait_drained(fd);
    double rate = BLOCKING_SENDS / ((now_ns() - start) / 1e9);
    close(fd);
    stop_receiver(pid);
    return rate;
}

// The receiver stopped while the queue fills up to the sender's buffer, then
// let go: only the receiver works while it drains.
double prefilled_rate(receiver which)
{
    set_queue_length(LONG_QUEUE);
    pid_t pid = start_receiver(which);
    int fd = connect_datagram(TIMERPROC_SOCKET);
    double busy_ns = 0;
    long drained = 0;
    for (int i = 0; i < PREFILLS; ++i) {
        kill(pid, SIGSTOP);
        if (!wait_until([&] { return process_state(pid) == 'T'; }))
            bench_fail("receiver not stopped");
        while (send_stop(fd, MSG_DONTWAIT))
            ++drained;
        if (errno != EAGAIN)
            bench_fail("send");
        double start = now_ns();
        kill(pid, SIGCONT);
        wait_drained(fd);
        busy_ns += now_ns() - start;
    }
    close(fd);
    stop_receiver(pid);
    set_queue_length(DEFAULT_QUEUE);
    return drained / (busy_ns / 1e9);
}

} // namespace

int main()
{
    series blocking_ours{}, blocking_bare{}, prefilled_ours{}, prefilled_bare{};
    for (int round = 0; round < bench_rounds(); ++round) {
        series_add(&blocking_ours, blocking_rate(TIMERD));
        series_add(&blocking_bare, blocking_rate(BARE));
        series_add(&prefilled_ours, prefilled_rate(TIMERD));
        series_add(&prefilled_bare, prefilled_rate(BARE));
    }
    print_row("timerd_drain", "dgram/s", &blocking_ours, &blocking_bare);
    print_row("timerd_drain_prefilled", "dgram/s", &prefilled_ours, &prefilled_bare);
    return 0;
}
