// SPDX-License-Identifier: ISC
// The file holds NUL-terminated words, as on a command line: "set",
// "NAME=VALUE", "unset", "NAME". Names and values hold no NUL, so nothing
// needs escaping. A run appends its changes to those it found, so that
// staging costs what the changes are long.
#include "staged.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t PATH_SIZE = 256;

// What stands at a path in place of a file of ours.
enum damage { DAMAGE_NONE, DAMAGE_NOT_REGULAR, DAMAGE_SYMLINK, DAMAGE_FOREIGN, DAMAGE_MALFORMED };

constexpr const char *DAMAGE_TEXT[] = {
    "", "not a regular file", "a symbolic link", "owned by another user", "not a list of changes",
};

struct staged_paths {
    char file[PATH_SIZE];
    char lock[PATH_SIZE];
    char aside[PATH_SIZE];
    char lock_aside[PATH_SIZE];
    char temp[PATH_SIZE];
};

// The build-time path is only known at run time in the fuzz harness.
bool make_paths(staged_paths *p)
{
    const char *base = FW_NVRAM_STAGED;
    // The longest suffix.
    if (strlen(base) + sizeof ".lock.bad" > PATH_SIZE) {
        fprintf(stderr, "nvram: %s: path too long\n", base);
        return false;
    }
    snprintf(p->file, sizeof p->file, "%s", base);
    snprintf(p->lock, sizeof p->lock, "%s.lock", base);
    snprintf(p->aside, sizeof p->aside, "%s.bad", base);
    snprintf(p->lock_aside, sizeof p->lock_aside, "%s.lock.bad", base);
    snprintf(p->temp, sizeof p->temp, "%s.XXXXXX", base);
    return true;
}

int fail(const char *doing, const char *path)
{
    fprintf(stderr, "nvram: cannot %s %s: %s\n", doing, path, strerror(errno));
    return -1;
}

// Opens path with flags, never through a symbolic link nor waiting on a
// FIFO, when it is a regular file of this user. The descriptor, or -1 with
// *why naming what stands there instead (DAMAGE_NONE and errno for other
// failures, ENOENT when nothing does).
int open_own(const char *path, int flags, damage *why)
{
    *why = DAMAGE_NONE;
    int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            *why = DAMAGE_SYMLINK;
        else if (errno == EISDIR || errno == ENXIO || errno == EOPNOTSUPP)
            *why = DAMAGE_NOT_REGULAR;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) < 0) {
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode))
        *why = DAMAGE_NOT_REGULAR;
    else if (st.st_uid != geteuid())
        *why = DAMAGE_FOREIGN;
    if (*why == DAMAGE_NONE)
        return fd;
    close(fd);
    return -1;
}

// Moves what stands at path to aside (in place of an earlier one), so that
// it blocks no later run and stays there to be looked at.
int set_aside(const char *path, const char *aside, damage why, const char *dropped)
{
    if (rmdir(aside) < 0)
        unlink(aside);
    if (rename(path, aside) == 0) {
        fprintf(stderr, "nvram: %s is %s; moved to %s%s\n", path, DAMAGE_TEXT[why], aside, dropped);
        return 0;
    }
    fprintf(stderr, "nvram: %s is %s and cannot be moved to %s (%s); remove it\n", path, DAMAGE_TEXT[why], aside,
            strerror(errno));
    return -1;
}

// The lock file, locked; -1 after a message.
int take_lock(const staged_paths &p)
{
    for (int tries = 0; tries < 2; ++tries) {
        damage why;
        int fd = open_own(p.lock, O_RDWR | O_CREAT, &why);
        if (fd >= 0) {
            if (flock(fd, LOCK_EX) == 0)
                return fd;
            fail("lock", p.lock);
            close(fd);
            return -1;
        }
        if (why == DAMAGE_NONE)
            return fail("open", p.lock);
        if (set_aside(p.lock, p.lock_aside, why, "") < 0)
            return -1;
    }
    return -1;
}

int read_all(int fd, char *data, size_t size)
{
    for (size_t done = 0; done < size;) {
        ssize_t n = read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Reads the file into s. 0, or -1 after a message.
int read_file(const staged_paths &p, staged_changes *s)
{
    damage why;
    int fd = open_own(p.file, O_RDONLY, &why);
    if (fd < 0) {
        if (why == DAMAGE_NONE)
            return errno == ENOENT ? 0 : fail("open", p.file);
        s->damaged = true;
        set_aside(p.file, p.aside, why, "; its staged changes are dropped");
        return 0;
    }
    struct stat st {};
    char *data = nullptr;
    int rc = fstat(fd, &st);
    size_t size = static_cast<size_t>(st.st_size);
    if (rc == 0) {
        data = static_cast<char *>(malloc(size + 1));
        rc = data != nullptr ? read_all(fd, data, size) : -1;
    }
    if (rc < 0) {
        fail("read", p.file);
        free(data);
    }
    close(fd);
    if (rc < 0)
        return -1;
    if (staged_parse(data, size, s)) {
        s->present = true;
    } else {
        s->damaged = true;
        set_aside(p.file, p.aside, DAMAGE_MALFORMED, "; its staged changes are dropped");
    }
    return 0;
}

// Appends text and end (when out is not null); returns the new length.
size_t put(char *out, size_t at, const char *text, char end = '\0')
{
    size_t n = strlen(text);
    if (out != nullptr) {
        memcpy(out + at, text, n);
        out[at + n] = end;
    }
    return at + n + 1;
}

// The words of cmds into out at at; returns the new length. With a null
// out it only counts.
size_t encode(const command *cmds, int count, char *out, size_t at)
{
    for (int i = 0; i < count; ++i) {
        if (cmds[i].kind == CMD_SET) {
            at = put(out, at, "set");
            at = put(out, at, cmds[i].name, '=');
            at = put(out, at, cmds[i].value);
        } else if (cmds[i].kind == CMD_UNSET) {
            at = put(out, at, "unset");
            at = put(out, at, cmds[i].name);
        }
    }
    return at;
}

int write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

bool staged_parse(char *data, size_t size, staged_changes *s)
{
    s->data = data;
    s->count = 0;
    if (size > 0 && data[size - 1] != '\0')
        return false;
    size_t words = 0;
    for (size_t i = 0; i < size; ++i)
        words += data[i] == '\0' ? 1 : 0;
    if (words > INT_MAX / 2)
        return false;
    auto list = static_cast<char **>(malloc(sizeof(char *) * (words + 1)));
    s->cmds = static_cast<command *>(malloc(sizeof(command) * (words + 1)));
    if (list == nullptr || s->cmds == nullptr) {
        free(list);
        return false;
    }
    size_t n = 0;
    for (size_t at = 0; at < size; at += strlen(data + at) + 1)
        list[n++] = data + at;
    command_error error;
    int count = parse_commands(list, static_cast<int>(words), s->cmds, &error);
    free(list);
    for (int i = 0; i < count; ++i) {
        if (s->cmds[i].kind != CMD_SET && s->cmds[i].kind != CMD_UNSET)
            return false;
    }
    if (count < 0)
        return false;
    s->count = count;
    return true;
}

int staged_begin(staged_changes *s)
{
    *s = staged_changes{};
    staged_paths p;
    if (!make_paths(&p))
        return -1;
    s->lock = take_lock(p);
    if (s->lock < 0)
        return -1;
    if (read_file(p, s) == 0)
        return 0;
    staged_end(s);
    return -1;
}

int staged_save(const staged_changes *s, const command *own, int count)
{
    staged_paths p;
    if (!make_paths(&p))
        return -1;
    size_t size = encode(own, count, nullptr, encode(s->cmds, s->count, nullptr, 0));
    char *data = static_cast<char *>(malloc(size + 1));
    if (data == nullptr)
        return fail("write", p.file);
    encode(own, count, data, encode(s->cmds, s->count, data, 0));
    // A fresh name of this run's (O_EXCL, mode 0600): a run killed on the
    // way leaves the staged changes as they were.
    int fd = mkstemp(p.temp);
    int rc = fd < 0 ? -1 : write_all(fd, data, size);
    if (fd >= 0 && close(fd) < 0)
        rc = -1;
    if (rc == 0 && rename(p.temp, p.file) < 0)
        rc = -1;
    if (rc < 0) {
        fail("save the staged changes in", p.file);
        if (fd >= 0)
            unlink(p.temp);
    }
    free(data);
    return rc;
}

void staged_end(staged_changes *s)
{
    if (s->lock >= 0)
        close(s->lock);
    free(s->data);
    free(s->cmds);
    *s = staged_changes{};
}

int staged_drop()
{
    staged_paths p;
    if (!make_paths(&p))
        return -1;
    if (unlink(p.file) == 0 || errno == ENOENT)
        return 0;
    if (errno == EISDIR)
        return set_aside(p.file, p.aside, DAMAGE_NOT_REGULAR, "; its staged changes are dropped");
    return fail("remove", p.file);
}
