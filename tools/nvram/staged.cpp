// The file holds NUL-terminated words, as on a command line: "set",
// "NAME=VALUE", "unset", "NAME". Names and values hold no NUL, so nothing
// needs escaping.
#include "staged.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int fail(const char *doing)
{
    fprintf(stderr, "nvram: cannot %s the staged changes %s: %s\n", doing, FW_NVRAM_STAGED, strerror(errno));
    return -1;
}

int read_all(int fd, char *data, size_t size)
{
    for (size_t done = 0; done < size;) {
        ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// A later command sets or unsets the same name.
bool superseded(const command *cmds, int count, int i)
{
    for (int j = i + 1; j < count; ++j) {
        if ((cmds[j].kind == CMD_SET || cmds[j].kind == CMD_UNSET) && strcmp(cmds[j].name, cmds[i].name) == 0)
            return true;
    }
    return false;
}

// Appends text and its NUL to out (when not null); returns the new length.
size_t put(char *out, size_t at, const char *text, char end = '\0')
{
    size_t n = strlen(text);
    if (out != nullptr) {
        memcpy(out + at, text, n);
        out[at + n] = end;
    }
    return at + n + 1;
}

// The staged words of cmds into out; returns their length. With a null out
// it only counts.
size_t encode(const command *cmds, int count, char *out)
{
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (superseded(cmds, count, i))
            continue;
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

} // namespace

int staged_open(staged_file *s, bool create)
{
    s->fd = open(FW_NVRAM_STAGED, O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (s->fd < 0)
        return errno == ENOENT && !create ? 0 : fail("open");
    struct stat st;
    if (flock(s->fd, LOCK_EX) < 0 || fstat(s->fd, &st) < 0)
        return fail("lock");
    size_t size = static_cast<size_t>(st.st_size);
    s->data = static_cast<char *>(malloc(size + 1));
    if (s->data == nullptr || read_all(s->fd, s->data, size) < 0)
        return fail("read");
    if (size > 0 && s->data[size - 1] != '\0') {
        fprintf(stderr, "nvram: %s is damaged; remove it to drop the staged changes\n", FW_NVRAM_STAGED);
        return -1;
    }
    for (size_t i = 0; i < size; ++i)
        s->count += s->data[i] == '\0' ? 1 : 0;
    s->words = static_cast<char **>(malloc(sizeof(char *) * static_cast<size_t>(s->count + 1)));
    if (s->words == nullptr)
        return fail("read");
    int n = 0;
    for (size_t at = 0; at < size; at += strlen(s->data + at) + 1)
        s->words[n++] = s->data + at;
    return 0;
}

void staged_close(staged_file *s)
{
    if (s->fd >= 0)
        close(s->fd);
    free(s->data);
    free(s->words);
    *s = staged_file{};
}

int staged_save(const staged_file *s, const command *cmds, int count)
{
    if (s->fd < 0)
        return 0;
    size_t size = encode(cmds, count, nullptr);
    char *data = static_cast<char *>(malloc(size + 1));
    if (data == nullptr)
        return fail("write");
    encode(cmds, count, data);
    // Rewritten in place, as the lock belongs to this file. A run killed
    // meanwhile may lose staged changes, as a restart would.
    int rc = 0;
    if (ftruncate(s->fd, 0) < 0 || pwrite(s->fd, data, size, 0) != static_cast<ssize_t>(size))
        rc = fail("write");
    free(data);
    return rc;
}
