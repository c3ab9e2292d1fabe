// SPDX-License-Identifier: ISC
#include "fake_wanwatch_os.h"

#include "fake_platform.h"
#include "os.h"

#include <string>

using fake::record;

// The hook runs before the status is written, and the wait then reports the given child as exited
// with code 0.
pid_t os_waitpid(pid_t child, int *status)
{
    record("waitpid " + std::to_string(child));
    fake::wanwatch_os().on_waitpid();
    if (status != nullptr)
        *status = 0;
    return child;
}

