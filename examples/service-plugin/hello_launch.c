// SPDX-License-Identifier: ISC
/* Runs the service "hello" of the plug-in through liblauncher: each entry
 * once, in this process, and the advanced start in a child too. */
#include <fwsys/launcher.h>
#include <fwsys/launcher_plugin.h>

#include <stdio.h>
#include <sys/wait.h>

int main(int argc, char **argv)
{
    int status;

    if (init_service() < 0) {
        fprintf(stderr, "hello-launch: cannot open the plug-in %s\n", LAUNCHER_PLUGIN_PATH);
        return 1;
    }
    if (start_service("hello") < 0 || start_main("hello", argc, argv) < 0)
        return 1;
    printf("startadv_hello returned %d\n", start_advservice("hello", 4, 0, 0));
    status = start_advservice("hello", 5, 1, 1);
    if (!WIFEXITED(status))
        return 1;
    printf("its child ended with %d\n", WEXITSTATUS(status));
    if (stop_service("hello") < 0)
        return 1;
    printf("stop_service(\"hello\") returned 0, restart_service(\"hello\") %d\n", restart_service("hello"));
    return 0;
}
