// SPDX-License-Identifier: ISC
#include "fake_launcher.h"

#include "call_log.h"
#include <fwsys/launcher.h>

namespace {

// Both calls are logged before the lookup, so refused names show too: with services {"a"}, "a"
// gives 0 and "b" gives -1, and an empty set refuses every name.
int call(const char *what, const char *name)
{
    fake::record(std::string(what) + " " + name);
    const auto &services = fake::launcher().services;
    return !services || services->contains(name) ? 0 : -1;
}

} // namespace

extern "C" int start_service(const char *name)
{
    return call("start_service", name);
}

extern "C" int restart_service(const char *name)
{
    return call("restart_service", name);
}
