// The entry points called in the caller's own process and thread. The entry
// runs with the caller's signal dispositions and mask, untouched.
#include "entry_call.h"
#include "launcher.h"

namespace {

template <typename... Args>
int call_in_caller(const char *pattern, const char *service, Args... args)
{
    void *plugin = load_service();
    if (plugin == nullptr)
        return -1;
    return call_entry(plugin, pattern, service, args...);
}

} // namespace

extern "C" int start_service(const char *name)
{
    return call_in_caller("start_%s", name);
}

// The three start functions reach the same start_<name> symbol; only the
// argument the entry is called with differs.
extern "C" int start_service_paramstr(const char *name, const char *param)
{
    return call_in_caller("start_%s", name, param);
}

extern "C" int start_service_paramint(const char *name, int param)
{
    return call_in_caller("start_%s", name, param);
}

extern "C" int start_main(const char *name, int argc, char **argv)
{
    return call_in_caller("%s_main", name, argc, argv);
}

extern "C" int stop_service(const char *name)
{
    return call_in_caller("stop_%s", name);
}

extern "C" int restart_service(const char *name)
{
    void *plugin = load_service();
    if (plugin == nullptr)
        return -1;
    return call_restart_entries(plugin, name);
}
