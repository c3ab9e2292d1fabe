// SPDX-License-Identifier: ISC
#define _GNU_SOURCE
#include "store_calls.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps six libc calls so that a test can read back their order, and can make fsync fail for one
// chosen path. A wrapper passes its call to record(), directly or through record_fd(), and
// forwards it to the function found by real(). The record is plain static memory without a lock,
// so it suits calls from one thread.
enum { MAX_CALLS = 64, CALL_SIZE = 256 };

static int recording;
static int count;
static char calls[MAX_CALLS][CALL_SIZE];
static char failing_path[CALL_SIZE];
static int failing_error;

static void *real(const char *name)
{
    // RTLD_NEXT skips the definitions here; looking the name up normally would find the wrapper
    // again and recurse.
    return dlsym(RTLD_NEXT, name);
}

static void record(const char *verb, const char *a, const char *b)
{
    char call[CALL_SIZE];
    if (!recording)
        return;
    /* A path this long is a fault of the test, which must not read a cut
     * record as the call. */
    if (snprintf(call, sizeof call, "%s %s%s%s", verb, a, *b ? " " : "", b) >= (int)sizeof call)
        abort();
    // Merges only neighbouring writes: write, fsync, write on one file stays three entries.
    if (count > 0 && strcmp(calls[count - 1], call) == 0 && strcmp(verb, "write") == 0)
        return;
    // Calls past the 64th are dropped, and the count stays at 64.
    if (count < MAX_CALLS)
        memcpy(calls[count++], call, sizeof call);
}

static void fd_path(int fd, char *path, size_t size)
{
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, size - 1);
    // readlink adds no terminator; if it fails, the path becomes empty.
    path[n > 0 ? n : 0] = '\0';
}

static void record_fd(const char *verb, int fd)
{
    char path[CALL_SIZE];
    if (!recording)
        return;
    fd_path(fd, path, sizeof path);
    record(verb, path, "");
}

void store_calls_start(void)
{
    count = 0;
    recording = 1;
}

void store_calls_stop(void)
{
    recording = 0;
}

int store_calls_count(void)
{
    return count;
}

const char *store_calls_get(int i)
{
    return calls[i];
}

void store_calls_fail_fsync(const char *path, int error)
{
    snprintf(failing_path, sizeof failing_path, "%s", path);
    failing_error = error;
}

int fsync(int fd)
{
    char path[CALL_SIZE];
    int rc = ((int (*)(int))real("fsync"))(fd);
    record_fd("fsync", fd);
    fd_path(fd, path, sizeof path);
    // Applies whether or not recording is on, and a real error takes precedence.
    if (rc == 0 && failing_error != 0 && strcmp(path, failing_path) == 0) {
        errno = failing_error;
        return -1;
    }
    return rc;
}

int fdatasync(int fd)
{
    record_fd("fsync", fd);
    return ((int (*)(int))real("fdatasync"))(fd);
}

int rename(const char *from, const char *to)
{
    record("rename", from, to);
    return ((int (*)(const char *, const char *))real("rename"))(from, to);
}

int unlink(const char *path)
{
    record("unlink", path, "");
    return ((int (*)(const char *))real("unlink"))(path);
}

int mkdir(const char *path, mode_t mode)
{
    // Called before recording, since only a directory actually made is noted.
    int made = ((int (*)(const char *, mode_t))real("mkdir"))(path, mode);
    if (made == 0)
        record("mkdir", path, "");
    return made;
}

ssize_t write(int fd, const void *data, size_t size)
{
    /* Only the writes of files, not of pipes and terminals. */
    struct stat st;
    if (recording && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        record_fd("write", fd);
    return ((ssize_t(*)(int, const void *, size_t))real("write"))(fd, data, size);
}
