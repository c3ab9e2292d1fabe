// SPDX-License-Identifier: ISC
#include "tool_options.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

// Keeps the tool's name in one static pointer that the usage error and version output read, so
// tool_begin must run before them; the text is not copied and must stay valid.
const char *tool_name = "";

} // namespace

void tool_begin(char **argv, const char *name)
{
    tool_name = name;
    // getopt_long starts its own messages with argv[0].
    argv[0] = const_cast<char *>(name);
    opterr = 1;
}

int tool_usage_error(const char *format, ...)
{
    if (format != nullptr) {
        fprintf(stderr, "%s: ", tool_name);
        va_list args;
        va_start(args, format);
        vfprintf(stderr, format, args);
        va_end(args);
        fputc('\n', stderr);
    }
    fprintf(stderr, "Try '%s --help'.\n", tool_name);
    return EXIT_USAGE;
}

int tool_help(const char *text)
{
    fputs(text, stdout);
    return 0;
}

int tool_version()
{
    printf("%s (fwsys) %s\n", tool_name, FW_VERSION);
    return 0;
}
