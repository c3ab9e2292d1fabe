// SPDX-License-Identifier: ISC
// libconfstore against the bare system calls of the same work: the system
// calls of a read from an unchanged store (the one stat that tells it
// unchanged is the baseline), a set and commit against the bare unlink of
// the temporary name, write and fsync of a new file, rename of the file to
// its previous copy, rename of the new one over it and fsync of the
// directory, for an image of the same size, and
// `nvram show` of a full store against a bare program that prints the
// same variables.
//
//   store_bench        the store on the sandbox's tmpfs, where a flush
//                      costs nothing and the processor's work shows: every
//                      row, the commits as commit_*_tmpfs; processor time
//   store_bench disk   the commits only, with the store's directory on a
//                      file system that flushes, as the flash does; wall
//                      clock, as the flushes wait without the processor
#include "bench_common.h"

#include <fwsys/confstore.h>
#include "store_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int GETS = 1000;
constexpr int TMPFS_COMMITS = 100;
constexpr int DISK_COMMITS = 20;
constexpr int SHOWS = 10;
constexpr size_t HEADER = 20;
constexpr char PAD_NAME[] = "pad";
constexpr size_t COMMIT_SIZES[] = {1024, 8192, STORE_CAPACITY};
constexpr const char *COMMIT_ROWS[] = {"commit_1k", "commit_8k", "commit_32k"};

enum store_medium { TMPFS, DISK };
static_assert(STORE_CAPACITY == 32768, "commit_32k fills the store");

// Counts the system calls that body makes, in a traced child, between two
// calls of getppid (which neither body makes).
template <typename Body> long count_syscalls(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        syscall(SYS_getppid);
        body();
        syscall(SYS_getppid);
        _exit(0);
    }
    int status;
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    long count = 0;
    int markers = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
        if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status))
            break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80))
            continue;
        __ptrace_syscall_info info;
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        if (info.entry.nr == SYS_getppid)
            ++markers;
        else if (markers == 1)
            ++count;
    }
    return count;
}

void commit_or_fail()
{
    if (nvram_commit() < 0)
        bench_fail("nvram_commit");
}

void read_syscalls()
{
    nvram_set("bench_get", "1");
    commit_or_fail();
    nvram_get("bench_get");
    long ours = count_syscalls([] {
        for (int i = 0; i < GETS; ++i)
            nvram_get("bench_get");
    });
    long bare = count_syscalls([] {
        struct stat st;
        for (int i = 0; i < GETS; ++i)
            stat(STORE_FILE, &st);
    });
    print_figure("nvram_get_syscalls", "calls/get", double(ours) / GETS, double(bare) / GETS);
}

// Names of the store's variables, for emptying it.
struct name_list {
    char text[STORE_CAPACITY];
    size_t used;
};

void collect_name(const char *name, const char *, void *arg)
{
    auto list = static_cast<name_list *>(arg);
    size_t n = strlen(name) + 1;
    memcpy(list->text + list->used, name, n);
    list->used += n;
}

void empty_store()
{
    static name_list names;
    names.used = 0;
    nvram_foreach(collect_name, &names);
    for (size_t at = 0; at < names.used; at += strlen(names.text + at) + 1)
        nvram_unset(names.text + at);
    commit_or_fail();
}

// The bare baseline's file, its previous copy and its temporary file,
// beside the store.
struct bare_paths {
    char file[256];
    char prev[256];
    char temp[256];
};

bare_paths bare_paths_of()
{
    bare_paths p;
    snprintf(p.file, sizeof p.file, "%s/bare.img", STORE_DIR);
    snprintf(p.prev, sizeof p.prev, "%s/bare.img.prev", STORE_DIR);
    snprintf(p.temp, sizeof p.temp, "%s/bare.img.tmp", STORE_DIR);
    return p;
}

const bare_paths BARE = bare_paths_of();

void bare_replace(const char *data, size_t size)
{
    unlink(BARE.temp);
    int fd = open(BARE.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || fsync(fd) < 0 || close(fd) < 0 ||
        (rename(BARE.file, BARE.prev) < 0 && errno != ENOENT) || rename(BARE.temp, BARE.file) < 0)
        bench_fail(BARE.file);
    int dir = open(STORE_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) < 0 || close(dir) < 0)
        bench_fail(STORE_DIR);
}

// A store holding one variable whose value makes the image size bytes long;
// each commit changes one byte of it.
void commits(store_medium medium)
{
    const int count = medium == DISK ? DISK_COMMITS : TMPFS_COMMITS;
    static char value[STORE_CAPACITY];
    static char image[STORE_CAPACITY];
    for (size_t k = 0; k < sizeof COMMIT_SIZES / sizeof COMMIT_SIZES[0]; ++k) {
        size_t size = COMMIT_SIZES[k];
        size_t len = size - HEADER - sizeof PAD_NAME - 1;
        memset(value, 'a', len);
        value[len] = '\0';
        empty_store();
        memset(image, 'a', size);
        series ours{}, bare{};
        size_t at = 0;
        for (int round = 0; round < bench_rounds(); ++round) {
            measure_pair(
                medium == DISK ? WALL_CLOCK : CPU_CLOCK, &ours, &bare, count, 1000,
                [&] {
                    value[at] = value[at] == 'a' ? 'b' : 'a';
                    at = (at + 1) % len;
                    nvram_set(PAD_NAME, value);
                    commit_or_fail();
                },
                [&] { bare_replace(image, size); });
        }
        struct stat st;
        if (stat(STORE_FILE, &st) < 0 || size_t(st.st_size) != size)
            bench_fail("the store is not of the size measured");
        char row[32];
        snprintf(row, sizeof row, "%s%s", COMMIT_ROWS[k], medium == TMPFS ? "_tmpfs" : "");
        print_row(row, "us/commit", &ours, &bare);
    }
    unlink(BARE.file);
}

// A store filled to nearly its capacity with variables of 60-byte values.
void show()
{
    empty_store();
    char name[16];
    char value[61];
    memset(value, 'v', 60);
    value[60] = '\0';
    for (int i = 0; i < 460; ++i) {
        snprintf(name, sizeof name, "var%03d", i);
        nvram_set(name, value);
    }
    commit_or_fail();
    const char *ours_argv[] = {NVRAM_PATH, "show", nullptr};
    const char *bare_argv[] = {BARE_SHOW_PATH, STORE_FILE, nullptr};
    series ours{}, bare{};
    for (int round = 0; round < bench_rounds(); ++round) {
        measure_pair(
            CPU_CLOCK, &ours, &bare, SHOWS, 1e6, [&] { wait_exit(spawn(ours_argv, nullptr, "/dev/null")); },
            [&] { wait_exit(spawn(bare_argv, nullptr, "/dev/null")); });
    }
    print_row("nvram_show", "ms/run", &ours, &bare);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "disk") == 0) {
        commits(DISK);
        return 0;
    }
    read_syscalls();
    commits(TMPFS);
    show();
    return 0;
}
