// SPDX-License-Identifier: ISC
/* The service "hello": a start, a stop, a main and an advanced start, each
 * declared with its type from launcher_plugin.h so that the compiler checks
 * it against what liblauncher calls. */
#include <fwsys/launcher_plugin.h>

#include <stdio.h>

LAUNCHER_ENTRY launcher_entry_fn start_hello;
LAUNCHER_ENTRY launcher_entry_fn stop_hello;
LAUNCHER_ENTRY launcher_main_fn hello_main;
LAUNCHER_ENTRY launcher_adv_fn startadv_hello;

void start_hello(void)
{
    puts("hello: started");
}

void stop_hello(void)
{
    puts("hello: stopped");
}

void hello_main(int argc, char **argv)
{
    int i;

    printf("hello: main with the arguments");
    for (i = 1; i < argc; ++i)
        printf(" %s", argv[i]);
    putchar('\n');
}

/* Run in a child, the result is the child's exit status. */
int startadv_hello(int arg)
{
    printf("hello: advanced start with %d\n", arg);
    return arg * 2;
}
