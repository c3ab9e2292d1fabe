#include "entry_name.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

void format_entry_name(char (&buf)[ENTRY_NAME_SIZE], const char *pattern, const char *service)
{
    snprintf(buf, sizeof buf, pattern, service);
}

void prefixed_entry_name(char (&buf)[ENTRY_NAME_SIZE], const char *prefix, const char *service)
{
    strcpy(buf, prefix);
    size_t used = strlen(prefix);
    strncpy(buf + used, service, sizeof buf - used);
    // strncpy leaves a service name that fills the rest unterminated: cut it
    // at 63 characters as the formatted names are cut.
    buf[sizeof buf - 1] = '\0';
}

void *find_entry(void *plugin, const char *pattern, const char *service)
{
    char name[ENTRY_NAME_SIZE];
    format_entry_name(name, pattern, service);
    return dlsym(plugin, name);
}
