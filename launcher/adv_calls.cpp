// SPDX-License-Identifier: ISC
// The advanced entry points: startadv_<name> and stopadv_<name> take an int
// and return one, and run by mode in a child made with fork, in one made with
// vfork, or in the caller. Unlike the forked calls, the plug-in is opened in
// the caller before any child exists, and stays open there.
#include "child_process.h"
#include "entry_name.h"
#include <fwsys/launcher.h>
#include <fwsys/launcher_plugin.h>
#include "plugin_handle.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

enum adv_mode { ADV_FORK = 1, ADV_VFORK = 2 };

// start_advservice ends its caller when no child can be made; stop_advservice
// reports it and lets the caller go on.
enum fork_failure { FORK_FAILURE_ENDS_CALLER, FORK_FAILURE_RETURNS };

using adv_entry = launcher_adv_fn *;

adv_entry find_adv_entry(void *plugin, const entry_pattern &pattern, const char *service)
{
    return reinterpret_cast<adv_entry>(find_entry(plugin, pattern, service));
}

int run_adv(const entry_pattern &pattern, const char *service, int arg, int mode, int wait_flag,
            fork_failure on_fork_failure)
{
    int status = -1;
    void *plugin = open_plugin();
    if (plugin == nullptr)
        return -1;
    if (mode != ADV_FORK && mode != ADV_VFORK) {
        adv_entry entry = find_adv_entry(plugin, pattern, service);
        return entry != nullptr ? entry(arg) : -1;
    }
    // A vfork child borrows this frame and the caller's memory until it
    // ends, so it never returns from here and leaves through _exit, leaving
    // the caller's stdio buffers and exit handlers alone. A fork child ends
    // through exit: nothing of the caller's may be left buffered for it to
    // write again.
    fflush(nullptr);
    child_signals signals;
    prepare_child_signals(&signals);
    pid_t pid = mode == ADV_VFORK ? vfork() : fork();
    if (pid != 0)
        restore_caller_mask(&signals);
    if (pid < 0) {
        report_fork_failure();
        if (on_fork_failure == FORK_FAILURE_ENDS_CALLER)
            exit(-1);
        return status;
    }
    if (pid == 0) {
        reset_child_signals(&signals);
        adv_entry entry = find_adv_entry(plugin, pattern, service);
        int result = entry != nullptr ? entry(arg) : -1;
        if (mode == ADV_VFORK)
            _exit(result);
        exit(result);
    }
    if (wait_flag == 0)
        return 0;
    return wait_for_child(pid, status);
}

} // namespace

extern "C" int start_advservice(const char *name, int arg, int mode, int wait_flag)
{
    return run_adv(STARTADV_ENTRY, name, arg, mode, wait_flag, FORK_FAILURE_ENDS_CALLER);
}

extern "C" int stop_advservice(const char *name, int arg, int mode, int wait_flag)
{
    return run_adv(STOPADV_ENTRY, name, arg, mode, wait_flag, FORK_FAILURE_RETURNS);
}
