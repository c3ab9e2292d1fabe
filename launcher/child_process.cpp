#include "child_process.h"

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

namespace {

// Numbers 0..126: 127 itself is left alone.
constexpr int RESET_SIGNAL_LIMIT = 127;

} // namespace

void reset_child_signals()
{
    for (int sig = 0; sig < RESET_SIGNAL_LIMIT; ++sig)
        signal(sig, SIG_DFL);
}

void report_fork_failure()
{
    perror("fork failed");
}

int wait_for_child(pid_t pid, int status)
{
    waitpid(pid, &status, 0);
    return status;
}
