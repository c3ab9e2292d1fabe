#include "plugin_handle.h"

#include "launcher.h"

#include <dlfcn.h>

namespace {

// One per process; a forked child inherits it with the open plug-in.
void *handle;

} // namespace

void *plugin_handle()
{
    return handle;
}

extern "C" void *load_service(void)
{
    // RTLD_LAZY alone: the services' symbols stay out of the global scope.
    if (handle == nullptr)
        handle = dlopen(SERVICES_PLUGIN, RTLD_LAZY);
    return handle;
}

extern "C" int init_service(void)
{
    return load_service() != nullptr ? 0 : -1;
}

extern "C" void release_service(void)
{
    if (handle == nullptr)
        return;
    dlclose(handle);
    handle = nullptr;
}
