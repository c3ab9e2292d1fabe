// The event loop of process 1: what it is sent (signals, ended children), the
// descriptors it watches and its timers, all handled on one thread.
#pragma once

#include <functional>

#include <sys/types.h>

struct init_hooks {
    std::function<void(pid_t sender)> on_usr1;
    std::function<void(pid_t sender)> on_term;
    // A process was reaped: its pid, its name, its wait status.
    std::function<void(pid_t pid, const char *name, int status)> on_reaped;
};

// Catches and blocks the signals process 1 handles (the kernel drops a
// signal to a namespace's init that has no handler); returns -1 on failure.
int loop_setup(const init_hooks &hooks);

// Calls handler whenever fd is readable, until unwatch_fd.
void watch_fd(int fd, std::function<void(int fd)> handler);
void unwatch_fd(int fd);

// Calls fn once, seconds from now.
void after(double seconds, std::function<void()> fn);

// Handles what happens within timeout seconds: readable descriptors first,
// then due timers, then signals. Returns true as soon as standard input is
// readable when with_stdin is set.
bool pump(double timeout, bool with_stdin = false);

// Handles every watched descriptor that is readable now, until none is;
// signals and timers wait.
void drain_watched();

// Pumps until cond holds or seconds have passed; returns cond's last value.
bool wait_for(const std::function<bool()> &cond, double seconds);

// Reaps every ended child now, reporting each through on_reaped; returns
// false once no child is left.
bool reap_children();

// Throws away pending deliveries of sig (asked for again by a sender that is
// gone now).
int drop_pending(int sig);

// SIGINT or SIGHUP arrived: the router is to be switched off.
bool quit_requested();
