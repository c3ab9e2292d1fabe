// SPDX-License-Identifier: ISC
// The entry points called in a child made with fork, which the caller may
// wait for. The child ends with 0 when the entries ran and 255 when the
// plug-in or an entry is missing.
#include "child_process.h"
#include "entry_call.h"
#include <fwsys/launcher.h>
#include "plugin_handle.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// What the child runs with the open plug-in: 0 or -1, its exit status.
using child_body = int (*)(void *plugin, const char *service);

int start_body(void *plugin, const char *service)
{
    return call_entry<launcher_entry_fn>(plugin, START_ENTRY, service);
}

int stop_body(void *plugin, const char *service)
{
    return call_entry<launcher_entry_fn>(plugin, STOP_ENTRY, service);
}

int run_forked(const char *service, int wait_flag, child_body body)
{
    int status = 0;
    // The caller's plug-in handle is left as it is: a child of a caller that
    // never opened it opens its own. The child ends through exit, which
    // would write the caller's buffered output a second time.
    fflush(nullptr);
    child_signals signals;
    prepare_child_signals(&signals);
    pid_t pid = fork();
    if (pid != 0)
        restore_caller_mask(&signals);
    if (pid < 0) {
        report_fork_failure();
        exit(1);
    }
    if (pid == 0) {
        reset_child_signals(&signals);
        void *plugin = open_plugin();
        if (plugin == nullptr)
            exit(-1);
        exit(body(plugin, service));
    }
    if (wait_flag == 0)
        return status;
    return wait_for_child(pid, status);
}

} // namespace

extern "C" int start_service_fork(const char *name, int wait_flag)
{
    return run_forked(name, wait_flag, start_body);
}

extern "C" int stop_service_fork(const char *name, int wait_flag)
{
    return run_forked(name, wait_flag, stop_body);
}

extern "C" int restart_service_fork(const char *name, int wait_flag)
{
    return run_forked(name, wait_flag, call_restart_entries);
}
