#include "os_calls.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

void os_sleep(unsigned seconds)
{
    sleep(seconds);
}

void os_kill(pid_t pid, int sig)
{
    kill(pid, sig);
}

pid_t os_fork()
{
    return fork();
}

void os_waitpid(pid_t child)
{
    // SIGUSR1 is installed with restart semantics, so the wait goes on
    // through it; the status tells the watchdog nothing it acts on.
    int status;
    waitpid(child, &status, 0);
}

void os_unlink(const char *path)
{
    unlink(path);
}
