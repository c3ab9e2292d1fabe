// SPDX-License-Identifier: ISC
#include "entry_name.h"

#include <dlfcn.h>
#include <string.h>

namespace {

// Copies as much of text to buf at `at` as fits before the last byte;
// returns where the copy ends. A byte loop: the names are short, and an
// -Os build makes a memcpy of a variable size a string instruction that is
// slow to start.
int append_cut(char (&buf)[ENTRY_NAME_SIZE], int at, const char *text)
{
    while (at < ENTRY_NAME_SIZE - 1 && *text != '\0')
        buf[at++] = *text++;
    return at;
}

} // namespace

// Bounded copies rather than a format: the names are formed at every call.
void format_entry_name(char (&buf)[ENTRY_NAME_SIZE], const entry_pattern &pattern, const char *service)
{
    memcpy(buf, pattern.prefix, sizeof pattern.prefix);
    int end = append_cut(buf, pattern.prefix_length, service);
    end = append_cut(buf, end, pattern.suffix);
    buf[end] = '\0';
}

void *find_entry(void *plugin, const entry_pattern &pattern, const char *service)
{
    char name[ENTRY_NAME_SIZE];
    format_entry_name(name, pattern, service);
    return dlsym(plugin, name);
}
