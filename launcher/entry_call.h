/* SPDX-License-Identifier: ISC */
// Calling a service's entry points through the open plug-in.
#pragma once

#include "entry_name.h"
#include <fwsys/launcher_plugin.h>

// Calls the entry named by pattern (START_ENTRY, MAIN_ENTRY, ...) and the
// service name with args, through a pointer to Entry, the entry's type that
// launcher_plugin.h gives plug-in writers; what the entry returns is not
// used. 0 when it ran, -1 when it is missing.
template <typename Entry, typename... Args>
int call_entry(void *plugin, const entry_pattern &pattern, const char *service, Args... args)
{
    void *entry = find_entry(plugin, pattern, service);
    if (entry == nullptr)
        return -1;
    reinterpret_cast<Entry *>(entry)(args...);
    return 0;
}

// restart_<service>, or else stop_<service> followed by start_<service>.
// 0 when the sequence ran, -1 when an entry was missing; a missing start
// entry is only found after the stop entry has run.
int call_restart_entries(void *plugin, const char *service);
