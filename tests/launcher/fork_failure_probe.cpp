// SPDX-License-Identifier: ISC
// fork_failure_probe FUNCTION MODE: calls one launcher function that makes a
// child, for the service "full" with the wait flag set, and prints what it
// returned; run where fork fails, to see whether the call ends the process.
#include <fwsys/launcher.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Exit status of a probe whose call returned.
constexpr int RETURNED = 100;

int call(const char *function, int mode)
{
    if (strcmp(function, "start_service_fork") == 0)
        return start_service_fork("full", 1);
    if (strcmp(function, "stop_service_fork") == 0)
        return stop_service_fork("full", 1);
    if (strcmp(function, "restart_service_fork") == 0)
        return restart_service_fork("full", 1);
    if (strcmp(function, "start_advservice") == 0)
        return start_advservice("full", 3, mode, 1);
    if (strcmp(function, "stop_advservice") == 0)
        return stop_advservice("full", 3, mode, 1);
    fprintf(stderr, "fork_failure_probe: unknown function %s\n", function);
    exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: fork_failure_probe FUNCTION MODE\n", stderr);
        return 2;
    }
    printf("returned %d\n", call(argv[1], atoi(argv[2])));
    return RETURNED;
}
