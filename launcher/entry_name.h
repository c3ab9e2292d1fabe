/* SPDX-License-Identifier: ISC */
// Entry-point names of a service in the plug-in.
#pragma once

constexpr int ENTRY_NAME_SIZE = 64; // at most 63 characters and the NUL

// An entry-point name: a fixed prefix, the service name, a fixed suffix.
// The prefix is kept NUL-padded in an array of a fixed size, so that it is
// copied whole in one move.
struct entry_pattern {
    char prefix[16];
    int prefix_length;
    const char *suffix;
};

constexpr entry_pattern entry_pattern_of(const char *prefix, const char *suffix)
{
    entry_pattern p{};
    for (; prefix[p.prefix_length] != '\0'; ++p.prefix_length)
        p.prefix[p.prefix_length] = prefix[p.prefix_length];
    p.suffix = suffix;
    return p;
}

constexpr entry_pattern START_ENTRY = entry_pattern_of("start_", "");
constexpr entry_pattern STOP_ENTRY = entry_pattern_of("stop_", "");
constexpr entry_pattern RESTART_ENTRY = entry_pattern_of("restart_", "");
constexpr entry_pattern MAIN_ENTRY = entry_pattern_of("", "_main");
constexpr entry_pattern STARTADV_ENTRY = entry_pattern_of("startadv_", "");
constexpr entry_pattern STOPADV_ENTRY = entry_pattern_of("stopadv_", "");
static_assert(STARTADV_ENTRY.prefix_length == 9 && MAIN_ENTRY.prefix_length == 0);

// Writes the name of pattern for the service into buf, cut to its first 63
// characters and terminated; nothing is read past the service name's NUL.
void format_entry_name(char (&buf)[ENTRY_NAME_SIZE], const entry_pattern &pattern, const char *service);

// Looks the entry up in the open plug-in: null when it is missing.
void *find_entry(void *plugin, const entry_pattern &pattern, const char *service);
