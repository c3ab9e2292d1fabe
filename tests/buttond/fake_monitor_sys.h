// Recording stand-in for the monitor's system effects: calls are appended to
// fake::calls(), in order with the support library's, as
// "set_period 0 100000", "kill 1 15" and "stderr Reboot\n". The interval
// timer is only modelled: the test delivers the ticks itself.
#pragma once

namespace fake_sys {

// The timer's current interval in microseconds; 0 when stopped.
long period_usec();
// Sets the interval without recording a call, as the program's start-up
// leaves it.
void reset(long usec);

} // namespace fake_sys
