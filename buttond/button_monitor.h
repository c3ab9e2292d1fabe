/* SPDX-License-Identifier: ISC */
// The reset button monitor: one tick reads the button and decides between
// waiting, a reboot and a factory restore.
#pragma once

#include <stdint.h>

// Timer periods: the button is polled slowly until a press is seen, then
// every 100 ms while the press is timed.
constexpr int IDLE_PERIOD_USEC = 500000;
constexpr int TIMING_PERIOD_USEC = 100000;

// A press still held at this many timed ticks after it was first seen is a
// long press.
constexpr int32_t LONG_PRESS_TICKS = 41;

// Touched only by period_check.
struct button_monitor_state {
    // 1 while a press is being timed, 0 while idle.
    int32_t button_pressed;
    // Timed ticks at which the button was still down; 0 while idle.
    int32_t press_count;
};

// All of the monitor's state, for the life of the process.
extern button_monitor_state monitor;

// Sets the interval timer so that the first expiry and the repeat interval
// are both the given time; (0, 0) stops it. Returns the result of
// setitimer.
int set_period(int seconds, int microseconds);

// The SIGALRM handler: one tick of the monitor.
void period_check(int sig);
