// SPDX-License-Identifier: ISC
#include "fw_os.h"

#include <signal.h>
#include <unistd.h>

// Plain pass-throughs to the system calls: the result and errno reach the caller untouched.
int os_kill(pid_t pid, int sig)
{
    return kill(pid, sig);
}

pid_t os_fork()
{
    return fork();
}

unsigned os_sleep(unsigned seconds)
{
    return sleep(seconds);
}

int os_unlink(const char *path)
{
    return unlink(path);
}
