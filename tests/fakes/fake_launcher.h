/* SPDX-License-Identifier: ISC */
// liblauncher's calls of the plug-in, faked once for every test: each call
// is recorded as "start_service NAME" or "restart_service NAME".
#pragma once

#include "call_log.h"

#include <optional>
#include <set>
#include <string>

namespace fake {

struct plugin {
    // The services whose entries the plug-in has: a call for any other
    // name returns -1. No list (the default): every call returns 0.
    std::optional<std::set<std::string>> services;
};

inline plugin &launcher()
{
    return instance<plugin>();
}

} // namespace fake
