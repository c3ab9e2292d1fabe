// SPDX-License-Identifier: ISC
// The entry points called in the caller's own process and thread. The entry
// runs with the caller's signal dispositions and mask, untouched.
#include "entry_call.h"
#include <fwsys/launcher.h>
#include "plugin_handle.h"

namespace {

template <typename Entry, typename... Args>
int call_in_caller(const entry_pattern &pattern, const char *service, Args... args)
{
    void *plugin = open_plugin();
    if (plugin == nullptr)
        return -1;
    return call_entry<Entry>(plugin, pattern, service, args...);
}

} // namespace

extern "C" int start_service(const char *name)
{
    return call_in_caller<launcher_entry_fn>(START_ENTRY, name);
}

// The three start functions reach the same start_<name> symbol; only the
// argument the entry is called with differs.
extern "C" int start_service_paramstr(const char *name, const char *param)
{
    return call_in_caller<launcher_start_str_fn>(START_ENTRY, name, param);
}

extern "C" int start_service_paramint(const char *name, int param)
{
    return call_in_caller<launcher_start_int_fn>(START_ENTRY, name, param);
}

extern "C" int start_main(const char *name, int argc, char **argv)
{
    return call_in_caller<launcher_main_fn>(MAIN_ENTRY, name, argc, argv);
}

extern "C" int stop_service(const char *name)
{
    return call_in_caller<launcher_entry_fn>(STOP_ENTRY, name);
}

extern "C" int restart_service(const char *name)
{
    void *plugin = open_plugin();
    if (plugin == nullptr)
        return -1;
    return call_restart_entries(plugin, name);
}
