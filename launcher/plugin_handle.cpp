// SPDX-License-Identifier: ISC
#include "plugin_handle.h"

#include <fwsys/launcher.h>

#include <dlfcn.h>

namespace {

// One per process; a forked child inherits it with the open plug-in.
void *handle;

} // namespace

void *open_plugin()
{
    // RTLD_LAZY alone: the services' symbols stay out of the global scope.
    if (handle == nullptr)
        handle = dlopen(SERVICES_PLUGIN, RTLD_LAZY);
    return handle;
}

extern "C" void *load_service(void)
{
    return open_plugin();
}

extern "C" int init_service(void)
{
    return open_plugin() != nullptr ? 0 : -1;
}

extern "C" void release_service(void)
{
    if (handle == nullptr)
        return;
    dlclose(handle);
    handle = nullptr;
}
