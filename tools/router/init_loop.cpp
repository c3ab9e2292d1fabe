/*
 * Runs a single-threaded poll loop that turns signals, readable descriptors and elapsed timers
 * into callbacks. loop_setup has to come first: it stores the hooks and routes the handled signals
 * into a signalfd, which pump then polls beside the watched descriptors. Each pump runs descriptor
 * handlers, then due timers, then pending signals; SIGCHLD leads to reap_children, which reports
 * through the hooks, while SIGINT and SIGHUP set a flag that ends wait_for early. The watcher and
 * timer lists are shared without locks, and callbacks may change them while the loop is running.
 */
#include "init_loop.h"

#include "procs.h"
#include "timeline.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int HANDLED[] = {SIGCHLD, SIGUSR1, SIGTERM, SIGINT, SIGHUP};

struct watcher {
    int fd;
    std::function<void(int)> handler;
};

struct timer {
    double due;
    std::function<void()> fn;
};

init_hooks hooks;
int signal_fd = -1;
std::vector<watcher> watchers;
std::vector<timer> timers;
bool quitting;

// The body can stay empty: the signals are blocked and read from signal_fd, so what counts is that
// a handler is installed.
void caught(int) {}

void handle_signal(const signalfd_siginfo &si)
{
    pid_t sender = static_cast<pid_t>(si.ssi_pid);
    switch (si.ssi_signo) {
    // Pending SIGCHLDs merge into one, so a single delivery may stand for several ended children;
    // reap_children therefore loops until none is left to collect.
    case SIGCHLD:
        reap_children();
        break;
    case SIGUSR1:
        hooks.on_usr1(sender);
        break;
    case SIGTERM:
        hooks.on_term(sender);
        break;
    // SIGINT and SIGHUP, the remaining members of HANDLED, end up here.
    default:
        quitting = true;
        break;
    }
}

void run_due_timers()
{
    double now = timeline_now();
    for (size_t i = 0; i < timers.size();) {
        if (timers[i].due <= now) {
            auto fn = std::move(timers[i].fn);
            // Erased before the call because fn may add timers and so move the vector's storage.
            // The index is not advanced, as the next timer now sits at i.
            timers.erase(timers.begin() + static_cast<long>(i));
            fn();
        } else {
            ++i;
        }
    }
}

int next_timeout_ms(double timeout)
{
    double until = timeout;
    double now = timeline_now();
    for (const timer &t : timers)
        until = std::min(until, t.due - now);
    // Fractions of a millisecond are cut off, so a timer due in 0.4 ms gives 0 and poll returns at
    // once. Overdue timers also give 0 rather than a negative value, which would block without
    // limit.
    return std::max(0, static_cast<int>(until * 1000));
}

} // namespace

int loop_setup(const init_hooks &h)
{
    hooks = h;
    sigset_t mask;
    sigemptyset(&mask);
    struct sigaction sa {};
    sa.sa_handler = caught;
    for (int sig : HANDLED) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&mask, sig);
    }
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    // Non-blocking, so that the read loop in pump stops when the queue is empty instead of hanging
    // there.
    signal_fd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    return signal_fd < 0 ? -1 : 0;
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

namespace {

// Calls the handlers of the watched descriptors that poll found ready (the
// first n entries of fds); returns how many were.
int handle_ready(const std::vector<pollfd> &fds, size_t n)
{
    int ready = 0;
    for (size_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0)
            continue;
        ++ready;
        auto it = std::find_if(watchers.begin(), watchers.end(),
                               [&](const watcher &w) { return w.fd == fds[i].fd; });
        if (it != watchers.end()) {
            // The copy keeps the function alive if the handler unwatches its own descriptor, which
            // erases the stored entry.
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

void drain_watched()
{
    for (;;) {
        std::vector<pollfd> fds = watched_fds();
        if (poll(fds.data(), fds.size(), 0) <= 0 || handle_ready(fds, fds.size()) == 0)
            return;
    }
}

bool pump(double timeout, bool with_stdin)
{
    std::vector<pollfd> fds = watched_fds();
    size_t n_watched = fds.size();
    // The signal descriptor sits at index n_watched, just past the entries handle_ready may look
    // at; standard input, if asked for, comes last.
    fds.push_back(pollfd{signal_fd, POLLIN, 0});
    if (with_stdin)
        fds.push_back(pollfd{0, POLLIN, 0});
    if (poll(fds.data(), fds.size(), next_timeout_ms(timeout)) < 0 && errno != EINTR)
        return false;

    // Output first: what a program wrote before it signalled is on the
    // timeline before what the signal sets off.
    handle_ready(fds, n_watched);
    run_due_timers();
    if (fds[n_watched].revents & POLLIN) {
        signalfd_siginfo si;
        while (read(signal_fd, &si, sizeof si) == sizeof si)
            handle_signal(si);
    }
    return with_stdin && (fds.back().revents & (POLLIN | POLLHUP)) != 0;
}

bool wait_for(const std::function<bool()> &cond, double seconds)
{
    double deadline = timeline_now() + seconds;
    while (!cond()) {
        double left = deadline - timeline_now();
        if (left <= 0 || quitting)
            return cond();
        pump(std::min(left, 0.1));
    }
    return true;
}

bool reap_children()
{
    for (;;) {
        // Look before reaping: the name of a zombie is still readable.
        siginfo_t info {};
        // WNOWAIT leaves the child waitable, so its name can be read before waitpid removes it.
        // With children still running but none ended, si_pid stays 0 and the result is true;
        // ECHILD means no children at all and gives false.
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0)
            return errno != ECHILD;
        if (info.si_pid == 0)
            return true;
        std::string name = comm_of(info.si_pid);
        int status;
        if (waitpid(info.si_pid, &status, WNOHANG) == info.si_pid)
            hooks.on_reaped(info.si_pid, name.c_str(), status);
    }
}

// Works on a signal that is blocked, as loop_setup leaves the handled ones; the zero timeout makes
// sigtimedwait return at once when nothing is pending.
int drop_pending(int sig)
{
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    timespec now {};
    int dropped = 0;
    while (sigtimedwait(&only, nullptr, &now) == sig)
        ++dropped;
    return dropped;
}

bool quit_requested()
{
    return quitting;
}
