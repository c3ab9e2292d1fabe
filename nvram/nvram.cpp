// SPDX-License-Identifier: ISC
// nvram: reads and changes the configuration store from the shell.
#include "commands.h"
#include <fwsys/confstore.h>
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
    "  commit            make the changes made so far permanent, with the\n"
    "                    changes staged by -n (below) before them\n"
    "  restore           replace the whole store with the factory defaults (%s),\n"
    "                    dropping changes not yet committed, staged ones\n"
    "                    included; also mends a damaged store, and needs no\n"
    "                    free space\n"
    "\n"
    "  -n, --no-commit   commit nothing when the command line has run: stage its\n"
    "                    changes for a later commit instead (below)\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n"
    "\n"
    "The commands run in order, in one process. Changes made by set and unset\n"
    "are private to a process until it commits, so nvram commits them when the\n"
    "command line has run, in one atomic commit: `nvram set a=1` on its own is\n"
    "permanent and visible to every process when it returns, and\n"
    "`nvram set a=1 set b=2` changes both at once. When a command fails\n"
    "(get finds no such variable, say) nvram stops there and exits with 1, but\n"
    "still commits the changes made before it: `nvram set x=1 get y set z=2`\n"
    "commits x=1 when y is not set, and not z=2.\n"
    "\n"
    "With -n the changes are staged instead, in %s,\n"
    "until the device restarts, so that a script can batch several runs and\n"
    "commit once at the end:\n"
    "`nvram -n set a=1; nvram -n unset b; nvram commit`. A change is refused\n"
    "when it is staged if the store could not hold it with the other staged\n"
    "changes. Only the commit command folds staged changes into the store;\n"
    "get and show see the committed values and the run's own changes, as\n"
    "every other program sees the committed ones. A damaged staged file is\n"
    "reported and moved aside (its changes are lost: the run that finds it\n"
    "does the rest of its work and exits with 1); restore never reads it.\n"
    "\n"
    "Exit status: 0 on success; 1, silently, when get finds no such variable;\n"
    "1 with a message on standard error when the store cannot be read or\n"
    "written (damaged, the changes do not fit it, or no space is left on its\n"
    "file system) or the output cannot be written; 2 for a usage error, before\n"
    "anything is done.\n";

constexpr option OPTIONS[] = {
    {"no-commit", no_argument, nullptr, 'n'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

struct run_state {
    command *own;      // this run's sets and unsets since its last commit or
    int own_count;     // restore, in order (room for every command)
    bool store_failed; // the store could not be read or written: nothing more is tried
    bool staged_lost;  // a damaged staged file was set aside
};

// Counts the bytes a variable takes in the image.
void count_pair(const char *name, const char *value, void *arg)
{
    nv_pair pair{name, value};
    *static_cast<size_t *>(arg) += image_size(&pair, 1) - IMAGE_HEADER_SIZE;
}

// Whether this run's view of the store is larger than the store's capacity:
// the ENOSPC of a commit is then the capacity's, else the file system's.
// Keeps errno.
bool over_capacity()
{
    int error = errno;
    size_t used = IMAGE_HEADER_SIZE;
    bool over = nvram_foreach(count_pair, &used) == 0 && used > STORE_CAPACITY;
    errno = error;
    return over;
}

// Names the file at fault: the store, or the defaults read while there is
// no store yet. A damaged image that makes the store unreadable is always
// the defaults (a damaged copy of the store is set aside for them), as is
// one that a restore finds; a readable store that cannot be written has one
// of its files of the wrong type.
int store_error(run_state *st, const char *doing)
{
    int error = errno;
    st->store_failed = true;
    const bool reading = strcmp(doing, "read") == 0;
    const char *path = reading && access(STORE_FILE, F_OK) != 0 ? DEFAULTS_FILE : STORE_FILE;
    if (error == EBADMSG && (strcmp(doing, "restore") == 0 || nvram_status() < 0))
        fprintf(stderr, "nvram: %s: damaged image (bad magic, version, length or checksum)\n", DEFAULTS_FILE);
    else if (error == EBADMSG)
        fprintf(stderr, "nvram: cannot %s %s: one of its files is not a regular file\n", doing, STORE_FILE);
    else if (error == ENOSPC && !reading && over_capacity())
        fprintf(stderr, "nvram: the changes do not fit the store (%zu bytes); nothing was written\n",
                STORE_CAPACITY);
    else if (error == ENOSPC)
        fprintf(stderr, "nvram: cannot %s %s: no space left on the store's file system\n", doing, path);
    else
        fprintf(stderr, "nvram: cannot %s %s: %s\n", doing, path, strerror(error));
    return 1;
}

void print_pair(const char *name, const char *value, void *arg)
{
    text_print_pair(stdout, name, value);
    count_pair(name, value, arg);
}

int show(run_state *st)
{
    size_t used = IMAGE_HEADER_SIZE;
    if (nvram_foreach(print_pair, &used) < 0)
        return store_error(st, "read");
    // After the list, also when both go to one terminal.
    if (tool_output_status() != 0)
        return 1;
    if (used <= STORE_CAPACITY)
        fprintf(stderr, "size: %zu bytes (%zu left)\n", used, STORE_CAPACITY - used);
    else
        fprintf(stderr, "size: %zu bytes (%zu over the capacity)\n", used, used - STORE_CAPACITY);
    return 0;
}

int get(run_state *st, const char *name)
{
    if (nvram_status() < 0)
        return store_error(st, "read");
    const char *value = nvram_get(name);
    if (value == nullptr)
        return 1;
    fputs(value, stdout);
    fputc('\n', stdout);
    return 0;
}

// Sets and unsets this process's values.
int apply(run_state *st, const command *cmds, int count)
{
    for (int i = 0; i < count; ++i) {
        int rc = cmds[i].kind == CMD_SET ? nvram_set(cmds[i].name, cmds[i].value) : nvram_unset(cmds[i].name);
        if (rc < 0)
            return store_error(st, "change");
    }
    return 0;
}

// The staged changes, then this run's (which are newer), in one commit;
// the staged file goes once they are in the store.
int commit_staged(run_state *st)
{
    staged_changes staged;
    if (staged_begin(&staged) < 0) {
        st->store_failed = true;
        return 1;
    }
    st->staged_lost = st->staged_lost || staged.damaged;
    int rc = apply(st, staged.cmds, staged.count);
    if (rc == 0)
        rc = apply(st, st->own, st->own_count);
    if (rc == 0 && nvram_commit() < 0) {
        if (errno == ENOSPC && staged.count > 0 && over_capacity()) {
            st->store_failed = true;
            fprintf(stderr,
                    "nvram: the changes do not fit the store (%zu bytes), %d staged by nvram -n included; "
                    "nothing was written\n",
                    STORE_CAPACITY, staged.count);
            rc = 1;
        } else {
            rc = store_error(st, "write");
        }
    }
    if (rc == 0 && staged.present && staged_drop() < 0)
        rc = 1;
    staged_end(&staged);
    st->own_count = 0;
    return rc;
}

// Adds this run's changes to the staged ones, when all of them together
// would fit the store as it is now.
int stage(run_state *st)
{
    staged_changes staged;
    if (staged_begin(&staged) < 0)
        return 1;
    st->staged_lost = st->staged_lost || staged.damaged;
    size_t used = IMAGE_HEADER_SIZE;
    int rc = apply(st, staged.cmds, staged.count);
    if (rc == 0)
        rc = apply(st, st->own, st->own_count);
    if (rc == 0 && nvram_foreach(count_pair, &used) < 0)
        rc = store_error(st, "read");
    if (rc == 0 && used > STORE_CAPACITY) {
        fprintf(stderr,
                "nvram: the staged changes would not fit the store (%zu bytes, %zu over its capacity); "
                "nothing was staged\n",
                used, used - STORE_CAPACITY);
        rc = 1;
    }
    if (rc == 0 && staged_save(&staged, st->own, st->own_count) < 0)
        rc = 1;
    staged_end(&staged);
    return rc;
}

int run(run_state *st, const command &cmd)
{
    switch (cmd.kind) {
    case CMD_GET:
        return get(st, cmd.name);
    case CMD_SET:
    case CMD_UNSET:
        if (apply(st, &cmd, 1) != 0)
            return 1;
        st->own[st->own_count++] = cmd;
        return 0;
    case CMD_SHOW:
        return show(st);
    case CMD_COMMIT:
        return commit_staged(st);
    case CMD_RESTORE: {
        // Never reads or waits for the staged changes: a factory reset
        // goes ahead whatever stands in their place.
        int rc = nvram_restore();
        int error = errno;
        st->own_count = 0;
        staged_drop();
        errno = error;
        return rc < 0 ? store_error(st, "restore") : 0;
    }
    }
    return 1;
}

// Runs cmds until one fails, then commits (or with no_commit stages) the
// changes made before.
int run_all(const command *cmds, int count, bool no_commit)
{
    run_state st{static_cast<command *>(malloc(sizeof(command) * static_cast<size_t>(count))), 0, false, false};
    if (st.own == nullptr)
        return 1;
    int rc = 0;
    for (int i = 0; i < count && rc == 0; ++i)
        rc = run(&st, cmds[i]);
    if (!st.store_failed && st.own_count > 0) {
        int saved = no_commit ? stage(&st) : nvram_commit() < 0 ? store_error(&st, "write") : 0;
        rc = rc != 0 ? rc : saved;
    }
    free(st.own);
    return rc != 0 || st.staged_lost ? 1 : 0;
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
            return tool_output_status();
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
    int rc = count < 0 ? tool_usage_error("%s%s", error.why, error.word) : run_all(cmds, count, no_commit);
    if (count >= 0) {
        if (const char *damage = nvram_damage())
            fprintf(stderr, "nvram: %s\n", damage);
    }
    free(cmds);
    return tool_output_status() != 0 ? 1 : rc;
}
