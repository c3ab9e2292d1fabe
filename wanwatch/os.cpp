// SPDX-License-Identifier: ISC
#include "os.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

unsigned os_sleep(unsigned seconds)
{
    return sleep(seconds);
}

int os_kill(pid_t pid, int sig)
{
    return kill(pid, sig);
}

pid_t os_fork()
{
    return fork();
}

pid_t os_waitpid(pid_t child, int *status)
{
    return waitpid(child, status, 0);
}

int os_unlink(const char *path)
{
    return unlink(path);
}
