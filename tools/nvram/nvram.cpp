// nvram: reads and changes the configuration store from the shell.
#include "confstore.h"
#include "store_paths.h"
#include "value_text.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr char usage_format[] =
    "usage: nvram COMMAND [COMMAND]...\n"
    "Reads and changes the configuration store %s.\n"
    "\n"
    "  get NAME          print the value of NAME and a newline, its bytes as\n"
    "                    stored; exit status 1 when NAME is not set\n"
    "  set NAME=VALUE    set NAME to VALUE, everything after the first '='\n"
    "                    (any bytes; the name may not be empty)\n"
    "  unset NAME        remove NAME\n"
    "  show              print every variable as NAME=VALUE, one a line, in\n"
    "                    name order; backslash, newline and other control bytes\n"
    "                    are written \\\\, \\n and \\xHH, the form of the defaults list\n"
    "  commit            make the changes made so far permanent\n"
    "  restore           replace the whole store with the factory defaults (%s),\n"
    "                    dropping changes not yet committed; also mends a\n"
    "                    damaged store\n"
    "  --help            show this text\n"
    "\n"
    "The commands run in order, in one process. Changes made by set and unset\n"
    "are private to a process until it commits, so nvram commits them when the\n"
    "command line has run, in one atomic commit: `nvram set a=1` on its own is\n"
    "permanent and visible to every process when it returns, and\n"
    "`nvram set a=1 set b=2` changes both at once. Nothing uncommitted is left\n"
    "between two runs of nvram, so a separate `nvram commit` has nothing to\n"
    "write (it only checks that the store can be read); it is accepted for\n"
    "scripts that run it after their sets. When a command fails nvram stops\n"
    "there and commits nothing more.\n"
    "\n"
    "Exit status: 0 on success; 1 when get finds no such variable or the store\n"
    "cannot be read or written (damaged, or the changes do not fit it), with a\n"
    "message on standard error; 2 for a usage error, before anything is done.\n";

enum command_kind { CMD_GET, CMD_SET, CMD_UNSET, CMD_SHOW, CMD_COMMIT, CMD_RESTORE };

struct command_word {
    const char *word;
    command_kind kind;
    bool takes_name;
};

constexpr command_word COMMANDS[] = {
    {"get", CMD_GET, true},       {"set", CMD_SET, true},       {"unset", CMD_UNSET, true},
    {"show", CMD_SHOW, false},    {"commit", CMD_COMMIT, false}, {"restore", CMD_RESTORE, false},
};

struct command {
    command_kind kind;
    char *arg;
};

int usage_error(const char *what, const char *arg)
{
    fprintf(stderr, "nvram: %s%s\n", what, arg);
    fprintf(stderr, "Try 'nvram --help'.\n");
    return 2;
}

// The argument's name part is fine: not empty, and for set holding '='.
bool arg_ok(command_kind kind, const char *arg)
{
    const char *eq = strchr(arg, '=');
    if (kind == CMD_SET)
        return eq != nullptr && eq != arg;
    return arg[0] != '\0' && eq == nullptr;
}

// Reads the command at argv[*i] into cmd and moves *i past it; 2 (after a
// message) on a usage error.
int next_command(int argc, char **argv, int *i, command *cmd)
{
    const char *word = argv[(*i)++];
    const command_word *found = nullptr;
    for (const auto &c : COMMANDS) {
        if (strcmp(word, c.word) == 0)
            found = &c;
    }
    if (found == nullptr)
        return usage_error("unknown command: ", word);
    *cmd = command{found->kind, nullptr};
    if (!found->takes_name)
        return 0;
    if (*i == argc)
        return usage_error("missing argument after ", word);
    cmd->arg = argv[(*i)++];
    if (!arg_ok(found->kind, cmd->arg))
        return usage_error(found->kind == CMD_SET ? "set wants NAME=VALUE: " : "bad name: ", cmd->arg);
    return 0;
}

// Names the file at fault: the store, or the defaults while there is no
// store yet.
int store_error(const char *doing)
{
    int error = errno;
    const char *path = access(STORE_FILE, F_OK) == 0 ? STORE_FILE : DEFAULTS_FILE;
    if (error == EBADMSG)
        fprintf(stderr,
                "nvram: %s: damaged image (bad magic, version, length or checksum); it is left "
                "as it is, 'nvram restore' brings back the factory defaults\n",
                path);
    else if (error == ENOSPC)
        fprintf(stderr, "nvram: the changes do not fit the store (%zu bytes); nothing was written\n",
                STORE_CAPACITY);
    else
        fprintf(stderr, "nvram: cannot %s %s: %s\n", doing, path, strerror(error));
    return 1;
}

void print_pair(const char *name, const char *value, void *arg)
{
    text_print_pair(static_cast<FILE *>(arg), name, value);
}

int get(const char *name)
{
    if (nvram_status() < 0)
        return store_error("read");
    const char *value = nvram_get(name);
    if (value == nullptr)
        return 1;
    fputs(value, stdout);
    fputc('\n', stdout);
    return 0;
}

// arg is NAME=VALUE, split in place.
int set(char *arg)
{
    char *eq = strchr(arg, '=');
    *eq = '\0';
    return nvram_set(arg, eq + 1) < 0 ? store_error("change") : 0;
}

int run(const command &cmd, bool *changed)
{
    switch (cmd.kind) {
    case CMD_GET:
        return get(cmd.arg);
    case CMD_SET:
        *changed = true;
        return set(cmd.arg);
    case CMD_UNSET:
        *changed = true;
        return nvram_unset(cmd.arg) < 0 ? store_error("change") : 0;
    case CMD_SHOW:
        return nvram_foreach(print_pair, stdout) < 0 ? store_error("read") : 0;
    case CMD_COMMIT:
        *changed = false;
        return nvram_commit() < 0 ? store_error("write") : 0;
    case CMD_RESTORE:
        *changed = false;
        return nvram_restore() < 0 ? store_error("restore") : 0;
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        printf(usage_format, STORE_FILE, DEFAULTS_FILE);
        return 0;
    }
    if (argc < 2)
        return usage_error("no command", "");
    command cmd;
    for (int i = 1; i < argc;) {
        if (next_command(argc, argv, &i, &cmd) != 0)
            return 2;
    }
    bool changed = false;
    int rc = 0;
    for (int i = 1; i < argc && rc == 0;) {
        next_command(argc, argv, &i, &cmd);
        rc = run(cmd, &changed);
    }
    if (rc == 0 && changed && nvram_commit() < 0)
        rc = store_error("write");
    if (fflush(stdout) != 0) {
        perror("nvram: standard output");
        return 1;
    }
    return rc;
}
