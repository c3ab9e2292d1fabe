// SPDX-License-Identifier: ISC
#include "entry_call.h"

int call_restart_entries(void *plugin, const char *service)
{
    if (call_entry<launcher_entry_fn>(plugin, RESTART_ENTRY, service) == 0)
        return 0;
    // Without its own stop there is no safe way to restart the service, so
    // the start entry is not even looked up.
    if (call_entry<launcher_entry_fn>(plugin, STOP_ENTRY, service) < 0)
        return -1;
    return call_entry<launcher_entry_fn>(plugin, START_ENTRY, service);
}
