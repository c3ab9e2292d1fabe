// SPDX-License-Identifier: ISC
#include "commands.h"

#include <string.h>

namespace {

struct command_word {
    const char *word;
    command_kind kind;
    bool takes_name;
};

constexpr command_word COMMANDS[] = {
    {"get", CMD_GET, true},       {"set", CMD_SET, true},       {"unset", CMD_UNSET, true},
    {"show", CMD_SHOW, false},    {"commit", CMD_COMMIT, false}, {"restore", CMD_RESTORE, false},
};

// Matches whole words, case included; the result points into the constant table, so it stays
// valid.
const command_word *find_word(const char *word)
{
    for (const auto &c : COMMANDS) {
        if (strcmp(word, c.word) == 0)
            return &c;
    }
    return nullptr;
}

// Keeps the pointers, not copies: the word at fault must outlive the error.
int fail(command_error *error, const char *why, const char *word)
{
    *error = command_error{why, word};
    return -1;
}

} // namespace

// Each command uses at least one word, so n never passes count. Names and values point into words,
// which must live as long as cmds.
int parse_commands(char **words, int count, command *cmds, command_error *error)
{
    int n = 0;
    for (int i = 0; i < count;) {
        const char *word = words[i++];
        const command_word *found = find_word(word);
        if (found == nullptr)
            return fail(error, "unknown command: ", word);
        cmds[n] = command{found->kind, nullptr, nullptr};
        if (found->takes_name) {
            if (i == count)
                return fail(error, "missing argument after ", word);
            char *arg = words[i++];
            char *eq = strchr(arg, '=');
            if (found->kind == CMD_SET) {
                // The first '=' splits: "a=b=c" gives name "a" and value "b=c", "a=" an empty
                // value, and "=x" is refused. Checked before the cut, so the message shows the
                // whole argument.
                if (eq == nullptr || eq == arg)
                    return fail(error, "set wants NAME=VALUE: ", arg);
                *eq = '\0';
                cmds[n].value = eq + 1;
            } else if (arg[0] == '\0' || eq != nullptr) {
                return fail(error, "bad name: ", arg);
            }
            cmds[n].name = arg;
        }
        ++n;
    }
    return n;
}
