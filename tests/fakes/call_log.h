/* SPDX-License-Identifier: ISC */
// The one log of a test process's faked calls. Every fake (the platform
// libraries, each daemon's os_* calls, liblauncher's plug-in calls) appends
// its calls here as text, in the order they were made, so that a test sees
// the platform's and the system's calls side by side.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace fake {

// Each call as text: the call's name (without os_) and its arguments, such
// as "nvram_get wan_proto", "kill 4100 KILL" or "start_service wan_redial";
// a signal by its signal_name.
std::vector<std::string> &calls();
void record(const std::string &call);
// The recorded calls that start with prefix, in order.
std::vector<std::string> calls_starting(const std::string &prefix);
// Index of the first call equal to text; calls().size() when none.
size_t call_index(const std::string &text);

// A signal as the calls show it, the same on every architecture: its name
// without SIG ("KILL", "USR1"), or its number when it has none.
std::string signal_name(int sig);

// Back to a fresh process: the log emptied and the state of every fake
// linked in back to its defaults.
void reset();
// Has every reset() call fn, which puts a fake's state back to its
// defaults; returns true, for a static to keep.
bool on_reset(void (*fn)());

// The one instance of a fake's state, put back to State{} at every reset().
template <typename State> State &instance()
{
    static State state;
    [[maybe_unused]] static const bool registered = on_reset([] { state = State{}; });
    return state;
}

} // namespace fake
