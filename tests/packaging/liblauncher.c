// SPDX-License-Identifier: ISC
/* A C program built against an installed root (liblauncher.pc or the CMake
 * package), calling every function of the library once against the test
 * plug-in's service "full". Exits 0 when every result is as documented. */
#include <fwsys/launcher.h>

#include <sys/wait.h>

#include "expect.h"

static int exit_status(int wait_status)
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

int main(void)
{
    static char arg0[] = "full";
    static char *argv[] = {arg0, NULL};

    expect_eq("init_service", init_service(), 0);
    expect_eq("load_service", load_service() != NULL, 1);
    expect_eq("start_service", start_service("full"), 0);
    expect_eq("start_service_paramstr", start_service_paramstr("full", "text"), 0);
    expect_eq("start_service_paramint", start_service_paramint("full", 5), 0);
    expect_eq("start_main", start_main("full", 1, argv), 0);
    expect_eq("stop_service", stop_service("full"), 0);
    expect_eq("restart_service", restart_service("full"), 0);
    expect_eq("start_service_fork", start_service_fork("full", 1), 0);
    expect_eq("stop_service_fork", stop_service_fork("full", 1), 0);
    expect_eq("restart_service_fork", exit_status(restart_service_fork("nosuch", 1)), 255);
    expect_eq("start_advservice", exit_status(start_advservice("full", 3, 1, 1)), 3);
    expect_eq("stop_advservice", stop_advservice("full", 4, 0, 0), 4);
    release_service();
    expect_eq("start_service after release_service", start_service("full"), 0);
    return failures == 0 ? 0 : 1;
}
