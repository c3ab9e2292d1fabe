// nvram: reads and changes the configuration store from the shell.
#include "commands.h"
#include "confstore.h"
#include "image.h"
#include "staged.h"
#include "store_paths.h"
#include "tool_options.h"
#include "value_text.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr char usage_format[] =
    "usage: nvram [OPTION]... COMMAND [COMMAND]...\n"
    "Reads and changes the configuration store %s.\n"
    "\n"
    "  get NAME          print the value of NAME and a newline, its bytes as\n"
    "                    stored; exit status 1 when NAME is not set\n"
    "  set NAME=VALUE    set NAME to VALUE, everything after the first '='\n"
    "                    (any bytes; the name may not be empty)\n"
    "  unset NAME        remove NAME\n"
    "  show              print every variable as NAME=VALUE, one a line, in\n"
    "                    name order; backslash, newline and other control bytes\n"
    "                    are written \\\\, \\n and \\xHH, the form of the defaults list;\n"
    "                    then, on standard error, the size line\n"
    "                    'size: USED bytes (LEFT left)' of the store's %zu bytes\n"
    "  commit            make the changes made so far permanent\n"
    "  restore           replace the whole store with the factory defaults (%s),\n"
    "                    dropping changes not yet committed; also mends a\n"
    "                    damaged store\n"
    "\n"
    "  -n, --no-commit   commit nothing when the command line has run: keep its\n"
    "                    changes as staged changes for later runs (below)\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n"
    "\n"
    "The commands run in order, in one process. Changes made by set and unset\n"
    "are private to a process until it commits, so nvram commits them when the\n"
    "command line has run, in one atomic commit: `nvram set a=1` on its own is\n"
    "permanent and visible to every process when it returns, and\n"
    "`nvram set a=1 set b=2` changes both at once. When a command fails nvram\n"
    "stops there and commits nothing more.\n"
    "\n"
    "With -n the changes are staged instead, in %s, until the device restarts.\n"
    "Every nvram run reads staged changes before its own commands, so a script\n"
    "can batch several runs and commit once at the end:\n"
    "`nvram -n set a=1; nvram -n unset b; nvram commit`. The first run that\n"
    "commits (commit, or a run without -n that sets or unsets) commits them\n"
    "with its own changes; restore drops them. Other programs do not see\n"
    "staged changes before that commit.\n"
    "\n"
    "Exit status: 0 on success; 1 when get finds no such variable or the store\n"
    "cannot be read or written (damaged, or the changes do not fit it), with a\n"
    "message on standard error; 2 for a usage error, before anything is done.\n";

constexpr option OPTIONS[] = {
    {"no-commit", no_argument, nullptr, 'n'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// The changes not yet committed, in order: staged ones, then this run's.
struct pending_changes {
    command *cmds;
    int count;
    bool own; // this run set or unset something since its last commit
};

// Names the file at fault: the store, or the defaults while there is no
// store yet. A damaged image that makes the store unreadable is always the
// defaults (a damaged copy of the store is set aside for them), as is one
// that a restore finds; a readable store that cannot be written has one of
// its files of the wrong type.
int store_error(const char *doing)
{
    int error = errno;
    const char *path = access(STORE_FILE, F_OK) == 0 ? STORE_FILE : DEFAULTS_FILE;
    if (error == EBADMSG && (strcmp(doing, "restore") == 0 || nvram_status() < 0))
        fprintf(stderr, "nvram: %s: damaged image (bad magic, version, length or checksum)\n", DEFAULTS_FILE);
    else if (error == EBADMSG)
        fprintf(stderr, "nvram: cannot %s %s: one of its files is not a regular file\n", doing, STORE_FILE);
    else if (error == ENOSPC)
        fprintf(stderr, "nvram: the changes do not fit the store (%zu bytes); nothing was written\n",
                STORE_CAPACITY);
    else
        fprintf(stderr, "nvram: cannot %s %s: %s\n", doing, path, strerror(error));
    return 1;
}

// Prints one variable and counts the bytes it takes in the image.
void print_pair(const char *name, const char *value, void *arg)
{
    text_print_pair(stdout, name, value);
    nv_pair pair{name, value};
    *static_cast<size_t *>(arg) += image_size(&pair, 1) - IMAGE_HEADER_SIZE;
}

int show()
{
    size_t used = IMAGE_HEADER_SIZE;
    if (nvram_foreach(print_pair, &used) < 0)
        return store_error("read");
    // After the list, also when both go to one terminal.
    fflush(stdout);
    if (used <= STORE_CAPACITY)
        fprintf(stderr, "size: %zu bytes (%zu left)\n", used, STORE_CAPACITY - used);
    else
        fprintf(stderr, "size: %zu bytes (%zu over the capacity)\n", used, used - STORE_CAPACITY);
    return 0;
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

int change(const command &cmd, pending_changes *p)
{
    int rc = cmd.kind == CMD_SET ? nvram_set(cmd.name, cmd.value) : nvram_unset(cmd.name);
    if (rc < 0)
        return store_error("change");
    p->cmds[p->count++] = cmd;
    return 0;
}

// Commit and restore leave nothing pending.
int settle(int rc, pending_changes *p, const char *doing)
{
    if (rc < 0)
        return store_error(doing);
    p->count = 0;
    p->own = false;
    return 0;
}

int run(const command &cmd, pending_changes *p)
{
    switch (cmd.kind) {
    case CMD_GET:
        return get(cmd.name);
    case CMD_SET:
    case CMD_UNSET:
        p->own = true;
        return change(cmd, p);
    case CMD_SHOW:
        return show();
    case CMD_COMMIT:
        return settle(nvram_commit(), p, "write");
    case CMD_RESTORE:
        return settle(nvram_restore(), p, "restore");
    }
    return 1;
}

// The staged changes as commands: sets and unsets only.
int read_staged(staged_file *staged, command *cmds)
{
    command_error error;
    int n = parse_commands(staged->words, staged->count, cmds, &error);
    for (int i = 0; i < n; ++i) {
        if (cmds[i].kind != CMD_SET && cmds[i].kind != CMD_UNSET)
            n = -1;
    }
    if (n < 0)
        fprintf(stderr, "nvram: %s is damaged; remove it to drop the staged changes\n", FW_NVRAM_STAGED);
    return n;
}

// Runs the staged changes and then cmds; commits unless no_commit, and
// leaves what is still pending staged.
int run_all(const command *cmds, int count, staged_file *staged, bool no_commit)
{
    pending_changes pending{
        static_cast<command *>(malloc(sizeof(command) * static_cast<size_t>(staged->count + count))), 0, false};
    if (pending.cmds == nullptr)
        return 1;
    // The staged commands are read into the pending list and applied where
    // they stand.
    int loaded = read_staged(staged, pending.cmds);
    int rc = loaded < 0 ? 1 : 0;
    for (int i = 0; i < loaded && rc == 0; ++i)
        rc = change(pending.cmds[i], &pending);

    for (int i = 0; i < count && rc == 0; ++i)
        rc = run(cmds[i], &pending);
    if (rc == 0 && !no_commit && pending.own)
        rc = settle(nvram_commit(), &pending, "write");
    if (rc == 0 && staged_save(staged, pending.cmds, pending.count) < 0)
        rc = 1;
    free(pending.cmds);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    tool_begin(argv, "nvram");
    bool no_commit = false;
    for (int opt; (opt = getopt_long(argc, argv, "+hn", OPTIONS, nullptr)) != -1;) {
        switch (opt) {
        case 'n':
            no_commit = true;
            break;
        case 'h':
            printf(usage_format, STORE_FILE, STORE_CAPACITY, DEFAULTS_FILE, FW_NVRAM_STAGED);
            return 0;
        case OPT_VERSION:
            return tool_version();
        default:
            return tool_usage_error(nullptr);
        }
    }
    if (optind == argc)
        return tool_usage_error("no command");
    int words = argc - optind;
    auto cmds = static_cast<command *>(malloc(sizeof(command) * static_cast<size_t>(words)));
    if (cmds == nullptr)
        return 1;
    command_error error;
    int count = parse_commands(argv + optind, words, cmds, &error);
    int rc = 0;
    if (count < 0) {
        rc = tool_usage_error("%s%s", error.why, error.word);
    } else {
        staged_file staged;
        rc = staged_open(&staged, no_commit) < 0 ? 1 : run_all(cmds, count, &staged, no_commit);
        staged_close(&staged);
        if (const char *damage = nvram_damage())
            fprintf(stderr, "nvram: %s\n", damage);
    }
    free(cmds);
    if (fflush(stdout) != 0) {
        perror("nvram: standard output");
        return 1;
    }
    return rc;
}
