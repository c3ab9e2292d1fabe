/* SPDX-License-Identifier: ISC */
// The simulator's event loop around the firmware's init: the descriptors it
// watches (programs' output, /dev/log, the console) and its timers, with
// the init's signals and deadlines, all handled on one thread.
#pragma once

#include <functional>

struct init_core;

// The init whose signals and deadlines the loop serves.
void loop_setup(init_core *core);

// Calls handler whenever fd is readable, until unwatch_fd.
void watch_fd(int fd, std::function<void(int fd)> handler);
void unwatch_fd(int fd);

// Calls fn once, seconds from now.
void after(double seconds, std::function<void()> fn);

// Handles what happens within timeout seconds: readable descriptors first,
// then due timers, then the init's signals and deadlines. Returns true as
// soon as standard input is readable when with_stdin is set.
bool pump(double timeout, bool with_stdin = false);

// Handles every watched descriptor that is readable now, until none is;
// signals and timers wait.
void drain_watched();

// Pumps until cond holds or seconds have passed; returns cond's last value.
// Gives up early once the router is to be switched off.
bool wait_for(const std::function<bool()> &cond, double seconds);

// SIGINT or SIGHUP arrived: the router is to be switched off.
void request_quit();
bool quit_requested();
