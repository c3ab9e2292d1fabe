// SPDX-License-Identifier: ISC
#include "file_text.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

ssize_t read_retry(int fd, char *buf, size_t n)
{
    ssize_t r;
    do
        r = read(fd, buf, n);
    while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

// Reads in a loop because one read may return less than the whole file. One byte of buf is kept
// for the terminator, which is written only on success, so after -1 buf must not be used as text.
int read_text(const char *path, char *buf, size_t size)
{
    if (size == 0) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t len = 0;
    int result = 0;
    for (;;) {
        ssize_t r = read_retry(fd, buf + len, size - 1 - len);
        if (r < 0) {
            result = -1;
            break;
        }
        len += static_cast<size_t>(r);
        if (r == 0)
            break;
        if (len == size - 1) {
            // Full: only an end of file right here makes it fit.
            char extra;
            // With size 8, seven bytes fill the buffer: end of file here accepts them, an eighth
            // byte means EFBIG.
            r = read_retry(fd, &extra, 1);
            if (r != 0) {
                if (r > 0)
                    errno = EFBIG;
                result = -1;
            }
            break;
        }
    }
    // close may change errno, which the caller needs from the failed read.
    int saved = errno;
    close(fd);
    errno = saved;
    if (result < 0)
        return -1;
    buf[len] = '\0';
    return static_cast<int>(len);
}

// Goes by len alone and leaves text unchanged: "up\r\n" with len 4 gives 2, and all blanks give 0.
size_t trimmed_length(const char *text, size_t len)
{
    while (len > 0) {
        char c = text[len - 1];
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
            break;
        --len;
    }
    return len;
}
