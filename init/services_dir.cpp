// SPDX-License-Identifier: ISC
// The declaration files of a directory, read and parsed at the boot: each
// into a buffer of its own size bound, on the stack.
#include "init_core.h"

#include "os_device.h"

#include <limits.h>
#include <stdio.h>

namespace {

struct reading {
    init_core *core;
    const char *dir;
};

void read_one(const char *name, void *arg)
{
    const reading *r = static_cast<const reading *>(arg);
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/%s", r->dir, name);
    // One byte over the bound tells a file that is too long.
    char text[INIT_SERVICE_FILE_MAX + 2];
    ssize_t size = os_read_file(path, text, sizeof text);
    init_service service;
    init_service_error error {};
    if (size < 0) {
        init_note(r->core, "refused %s: cannot be read", path);
    } else if (init_service_parse(name, text, static_cast<size_t>(size), &service, &error) < 0) {
        if (error.line > 0)
            init_note(r->core, "refused %s, line %d: %s", path, error.line, error.reason);
        else
            init_note(r->core, "refused %s: %s", path, error.reason);
    } else {
        init_add_service(r->core, &service);
    }
}

} // namespace

void init_read_services(init_core *core, const char *dir)
{
    reading r {core, dir};
    if (os_each_file(dir, read_one, &r) < 0)
        init_note(core, "no services: cannot read %s", dir);
}
