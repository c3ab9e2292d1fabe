// SPDX-License-Identifier: ISC
#include "event_loop.h"

#include "init_core.h"
#include "timeline.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <vector>

namespace {

struct watcher {
    int fd;
    std::function<void(int)> handler;
};

struct timer {
    double due;
    std::function<void()> fn;
};

init_core *init;
std::vector<watcher> watchers;
std::vector<timer> timers;
bool quitting;

// Takes the time once, so each timer is judged against the same moment however long the callbacks
// take.
void run_due_timers()
{
    double now = timeline_now();
    for (size_t i = 0; i < timers.size();) {
        if (timers[i].due <= now) {
            // The function is moved out and its entry erased before the call, because fn may call
            // after(), which can reallocate timers. The index stays put, as the next entry has
            // slid into it.
            auto fn = std::move(timers[i].fn);
            timers.erase(timers.begin() + static_cast<long>(i));
            fn();
        } else {
            ++i;
        }
    }
}

// The nearest of three limits wins: with timeout 0.1, a timer due in 0.05 s and an init deadline
// of 20 ms, the result is 20. A negative init_ms sets no limit.
int next_timeout_ms(double timeout)
{
    double until = timeout;
    double now = timeline_now();
    for (const timer &t : timers)
        until = std::min(until, t.due - now);
    // An overdue timer makes until negative; clamping to 0 matters because poll takes a negative
    // timeout as waiting forever.
    int ms = std::max(0, static_cast<int>(until * 1000));
    int init_ms = init_timeout_ms(init);
    return init_ms >= 0 ? std::min(ms, init_ms) : ms;
}

// Calls the handlers of the watched descriptors that poll found ready (the
// first n entries of fds); returns how many were.
int handle_ready(const std::vector<pollfd> &fds, size_t n)
{
    int ready = 0;
    for (size_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0)
            continue;
        ++ready;
        // Looked up afresh, since an earlier handler in this round may have unwatched the
        // descriptor.
        auto it = std::find_if(watchers.begin(), watchers.end(),
                               [&](const watcher &w) { return w.fd == fds[i].fd; });
        if (it != watchers.end()) {
            // Called through a copy: a handler that unwatches its own descriptor destroys the
            // stored one while it runs.
            auto handler = it->handler;
            handler(fds[i].fd);
        }
    }
    return ready;
}

std::vector<pollfd> watched_fds()
{
    std::vector<pollfd> fds;
    for (const watcher &w : watchers)
        fds.push_back(pollfd{w.fd, POLLIN, 0});
    return fds;
}

} // namespace

void loop_setup(init_core *core)
{
    init = core;
}

void watch_fd(int fd, std::function<void(int)> handler)
{
    watchers.push_back(watcher{fd, std::move(handler)});
}

void unwatch_fd(int fd)
{
    std::erase_if(watchers, [fd](const watcher &w) { return w.fd == fd; });
}

void after(double seconds, std::function<void()> fn)
{
    timers.push_back(timer{timeline_now() + seconds, std::move(fn)});
}

void drain_watched()
{
    for (;;) {
        std::vector<pollfd> fds = watched_fds();
        // A handler has to consume its input or unwatch the descriptor, or poll reports it again
        // and the loop goes on.
        if (poll(fds.data(), fds.size(), 0) <= 0 || handle_ready(fds, fds.size()) == 0)
            return;
    }
}

bool pump(double timeout, bool with_stdin)
{
    std::vector<pollfd> fds = watched_fds();
    size_t n_watched = fds.size();
    fds.push_back(pollfd{init_signal_fd(init), POLLIN, 0});
    if (with_stdin)
        fds.push_back(pollfd{0, POLLIN, 0});
    if (poll(fds.data(), fds.size(), next_timeout_ms(timeout)) < 0 && errno != EINTR)
        return false;

    // Output first: what a program wrote before it signalled is on the
    // timeline before what the signal sets off.
    handle_ready(fds, n_watched);
    run_due_timers();
    init_dispatch(init);
    // The last entry is standard input only when with_stdin is set. A hang-up counts as readable,
    // so the reader gets to see the end of input.
    return with_stdin && (fds.back().revents & (POLLIN | POLLHUP)) != 0;
}

bool wait_for(const std::function<bool()> &cond, double seconds)
{
    double deadline = timeline_now() + seconds;
    while (!cond()) {
        double left = deadline - timeline_now();
        if (left <= 0 || quitting)
            return cond();
        // Slices of at most 0.1 s let cond notice changes that wake no descriptor.
        pump(std::min(left, 0.1));
    }
    return true;
}

void request_quit()
{
    quitting = true;
}

bool quit_requested()
{
    return quitting;
}
