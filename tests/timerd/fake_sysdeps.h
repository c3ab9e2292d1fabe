// timerd's operating-system calls (sysdeps.h) for unit tests: the clock is a
// number the test sets, fork really forks unless told to fail, and sleeps,
// signals and log lines only take their place, in order, among the calls
// that fake_platform records ("sleep 1", "kill 1 SIGUSR1",
// "syslog 6 <line>").
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <vector>

namespace fake {

struct system {
    int32_t now = 218160000;
    // The next so many forks fail with EAGAIN.
    int fork_failures = 0;
    // Children that forks made, for the test to wait for.
    std::vector<pid_t> children;
};

system &sys();
// Back to the defaults above.
void reset_sys();

} // namespace fake
