// SPDX-License-Identifier: ISC
#include "os.h"

#include <sys/wait.h>

pid_t os_waitpid(pid_t child, int *status)
{
    // Option 0 blocks until the child ends; status may be null.
    return waitpid(child, status, 0);
}
