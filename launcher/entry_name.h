// Entry-point names of a service in the plug-in.
#pragma once

constexpr int ENTRY_NAME_SIZE = 64; // at most 63 characters and the NUL

// Writes pattern ("start_%s", "%s_main", ...) with the service name into buf;
// a longer result is cut to its first 63 characters.
void format_entry_name(char (&buf)[ENTRY_NAME_SIZE], const char *pattern, const char *service);

// Writes prefix ("startadv_", "stopadv_") followed by the service name into
// buf; a longer result is cut to its first 63 characters, always terminated.
void prefixed_entry_name(char (&buf)[ENTRY_NAME_SIZE], const char *prefix, const char *service);

// Looks the formatted entry up in the open plug-in: null when it is missing.
void *find_entry(void *plugin, const char *pattern, const char *service);
