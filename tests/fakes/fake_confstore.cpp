// SPDX-License-Identifier: ISC
// In-memory configuration store with the real library's semantics.
#include "fake_platform.h"

#include <errno.h>

#include <cstdlib>
#include <string>

using fake::record;

extern "C" {

// Answers the nvram calls from one map in fake::state(), so a set shows in the next get without a
// commit. Lookups, changes, commit and restore log themselves before acting; the walk over the
// variables and the status and damage queries leave no trace in the log. The text returned here
// belongs to the map entry, so changing or removing that variable can invalidate it.
const char *nvram_get(const char *name)
{
    record(std::string("nvram_get ") + name);
    auto &nv = fake::state().nvram;
    auto it = nv.find(name);
    return it == nv.end() ? nullptr : it->second.c_str();
}

int nvram_geti(const char *name)
{
    record(std::string("nvram_geti ") + name);
    auto &nv = fake::state().nvram;
    auto it = nv.find(name);
    // A missing name and a text without a leading number both give 0.
    return it == nv.end() ? 0 : atoi(it->second.c_str());
}

int nvram_match(const char *name, const char *value)
{
    record(std::string("nvram_match ") + name + " " + (value ? value : "(null)"));
    auto &nv = fake::state().nvram;
    auto it = nv.find(name);
    // An unset name doesn't match even "", which only a variable stored as empty does.
    return value != nullptr && it != nv.end() && it->second == value;
}

int nvram_set(const char *name, const char *value)
{
    record(std::string("nvram_set ") + name + "=" + value);
    fake::state().nvram[name] = value;
    return 0;
}

int nvram_seti(const char *name, int value)
{
    record(std::string("nvram_seti ") + name + "=" + std::to_string(value));
    fake::state().nvram[name] = std::to_string(value);
    return 0;
}

int nvram_unset(const char *name)
{
    record(std::string("nvram_unset ") + name);
    fake::state().nvram.erase(name);
    return 0;
}

int nvram_commit(void)
{
    record("nvram_commit");
    // A test makes commits fail by setting a negative commit_result; the map keeps its changes
    // either way.
    if (fake::state().commit_result < 0)
        errno = ENOSPC;
    return fake::state().commit_result;
}

int nvram_restore(void)
{
    record("nvram_restore");
    // Leaves no variables at all, so lookups find nothing until something is set again.
    fake::state().nvram.clear();
    return 0;
}

int nvram_foreach(void (*fn)(const char *, const char *, void *), void *arg)
{
    for (const auto &[name, value] : fake::state().nvram)
        fn(name.c_str(), value.c_str(), arg);
    return 0;
}

int nvram_status(void)
{
    return 0;
}

const char *nvram_damage(void)
{
    return nullptr; // the fake store is never damaged
}

} // extern "C"
