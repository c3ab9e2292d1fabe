// SPDX-License-Identifier: ISC
#include "console_table.h"

#include <errno.h>
#include <stdlib.h>

#include <algorithm>

const console_command *console_find(const std::string &name)
{
    for (const console_command &c : CONSOLE_COMMANDS) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

bool console_number(const console_args &a, size_t i, double *out)
{
    const char *word = i < a.size() ? a[i].c_str() : nullptr;
    if (!word) {
        // a must hold at least the command's name here, as a[0] selects the default.
        const console_command *c = console_find(a[0]);
        word = c ? c->fallback : "";
    }
    char *end;
    errno = 0;
    double value = strtod(word, &end);
    // An empty word fails at end == word, which is how a command without a default is refused;
    // errno catches values out of range.
    if (errno != 0 || end == word || *end != '\0' || value < 0)
        return false;
    *out = value;
    return true;
}

std::string console_help_line(const console_command &c)
{
    std::string left = std::string(c.name) + (c.synopsis[0] ? " " : "") + c.synopsis;
    // Pads to 26 characters but keeps one space after a longer text: 8 characters become 26, while
    // 30 become 31.
    left.resize(std::max<size_t>(left.size() + 1, 26), ' ');
    std::string help = c.help;
    size_t at = help.find("%s");
    if (at != std::string::npos)
        help.replace(at, 2, c.fallback);
    return "  " + left + help;
}
