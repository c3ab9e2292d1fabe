// SPDX-License-Identifier: ISC
#include "damage_report.h"

#include "store_paths.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

namespace {

struct reported {
    const char *path;
    file_id id;
    bool taken;
    char text[sizeof STORE_PREV + sizeof DEFAULTS_FILE + 160];
};

reported last = {nullptr, {FILE_UNKNOWN, 0, 0, 0, {0, 0}}, true, {}};

} // namespace

void damage_report(const char *path, const file_id &id, int error, bool defaults)
{
    // A daemon reads the store again after every commit: the damage is
    // told once, not at every read until a commit mends it.
    if (last.path == path && file_id_same(last.id, id))
        return;
    last.path = path;
    last.id = id;
    last.taken = false;
    snprintf(last.text, sizeof last.text, "%s: %s; %s %s instead", path,
             error == EBADMSG ? "damaged image" : strerror(error),
             defaults ? "no good copy is left, reading the factory defaults" : "reading the last good copy",
             defaults ? DEFAULTS_FILE : STORE_PREV);
    syslog(LOG_ERR, "libconfstore: %s", last.text);
}

const char *damage_report_take()
{
    if (last.taken)
        return nullptr;
    last.taken = true;
    return last.text;
}
