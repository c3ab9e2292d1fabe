/* SPDX-License-Identifier: ISC */
// The configuration store as the simulator sees it: through the firmware's
// own nvram command, so it reads and writes exactly what the firmware does.
#pragma once

#include <string>

// True and the value in *value when the variable is set.
bool store_get(const std::string &name, std::string *value);

// The value, or "" when the variable is unset.
std::string store_value(const std::string &name);

// Sets the variable and commits it, so every process sees it; 0 or -1.
int store_set(const std::string &name, const std::string &value);

// Replaces the store with the factory defaults; 0 or -1.
int store_restore();

// Every variable as "NAME=VALUE" lines, in name order.
std::string store_show();
