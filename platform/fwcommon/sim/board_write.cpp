// SPDX-License-Identifier: ISC
// The one writer of the simulated board's files (format in board_files.h).
#include "board_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

bool formatted(int n, size_t size)
{
    // snprintf returns the length the whole text needs, not what it stored. With size 32, a result
    // of 31 fits beside the NUL, while 32 means the last byte was cut.
    return n >= 0 && static_cast<size_t>(n) < size;
}

bool write_all(int fd, const char *text, size_t len)
{
    // write may take only part of the bytes, so the loop moves on by what was taken. With len 0 it
    // succeeds without writing.
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Appends the n bytes at s, or marks the scan overflowed.
void append(board_scan_text *scan, const char *s, size_t n)
{
    // len never exceeds BOARD_SCAN_MAX, so the subtraction cannot wrap. The flag stays set: a
    // shorter line after a refused one is dropped too, leaving no gap.
    if (scan->overflow || n > BOARD_SCAN_MAX - scan->len) {
        scan->overflow = true;
        return;
    }
    memcpy(scan->text + scan->len, s, n);
    scan->len += n;
    scan->text[scan->len] = '\0';
}

void append_line(board_scan_text *scan, int n, const char *line, size_t size)
{
    if (!formatted(n, size))
        scan->overflow = true;
    else
        append(scan, line, static_cast<size_t>(n));
}

} // namespace

int board_write(const char *dir, const char *name, const char *text, size_t len)
{
    char path[256];
    char temp[256];
    // The temporary file lies in the same directory because rename cannot cross file systems.
    if (!formatted(snprintf(path, sizeof path, "%s/%s", dir, name), sizeof path) ||
        !formatted(snprintf(temp, sizeof temp, "%s/.%s.%ld", dir, name, static_cast<long>(getpid())), sizeof temp)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // A name of this process alone, made afresh: two writers never share one.
    unlink(temp);
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    bool ok = write_all(fd, text, len);
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp, path) != 0) {
        // unlink may change errno, and the caller needs the first error.
        int error = errno;
        unlink(temp);
        errno = error;
        return -1;
    }
    return 0;
}

int board_write_word(const char *dir, const char *name, const char *word)
{
    char line[64];
    int n = snprintf(line, sizeof line, "%s\n", word);
    if (!formatted(n, sizeof line)) {
        errno = EINVAL;
        return -1;
    }
    return board_write(dir, name, line, static_cast<size_t>(n));
}

int board_escape_ssid(const char *ssid, size_t len, char *out, size_t size)
{
    if (size == 0)
        return -1;
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        // Unsigned, so that byte 0xC3 prints as C3 and not sign-extended to FFFFFFC3.
        unsigned char c = static_cast<unsigned char>(ssid[i]);
        char escaped[5];
        int m;
        if (c == '\\')
            m = snprintf(escaped, sizeof escaped, "\\\\");
        else if (c > ' ' && c < 0x7F)
            m = snprintf(escaped, sizeof escaped, "%c", c);
        else
            m = snprintf(escaped, sizeof escaped, "\\x%02X", c);
        // n stays below size, and >= keeps a byte for the NUL: "a b" becomes a\x20b, 6 bytes,
        // which fits size 7 but not 6.
        if (m < 0 || static_cast<size_t>(m) >= size - n)
            return -1;
        memcpy(out + n, escaped, static_cast<size_t>(m));
        n += static_cast<size_t>(m);
    }
    out[n] = '\0';
    return static_cast<int>(n);
}

void board_scan_start(board_scan_text *scan)
{
    // Must run before the first line is added, since append relies on len and overflow.
    scan->len = 0;
    scan->text[0] = '\0';
    scan->overflow = false;
}

void board_scan_not_ready(board_scan_text *scan, int calls)
{
    char line[32];
    append_line(scan, snprintf(line, sizeof line, "not_ready %d\n", calls), line, sizeof line);
}

void board_scan_fail(board_scan_text *scan)
{
    append(scan, "fail\n", 5);
}

void board_scan_access_point(board_scan_text *scan, const char *bssid, int channel, const char *ssid,
                             size_t ssid_len)
{
    // Room for every byte escaped: an SSID longer than a scan file holds
    // overflows it anyway.
    char escaped[BOARD_SCAN_MAX + 1];
    char line[BOARD_SCAN_MAX + 1];
    if (board_escape_ssid(ssid, ssid_len, escaped, sizeof escaped) < 0) {
        scan->overflow = true;
        return;
    }
    // An empty SSID leaves a space after the channel, which the reader also takes as a hidden
    // network.
    append_line(scan, snprintf(line, sizeof line, "%s %d %s\n", bssid, channel, escaped), line, sizeof line);
}

int board_write_scan(const char *dir, const board_scan_text *scan)
{
    // Checked before any file is touched, so the previous scan file stays in place.
    if (scan->overflow) {
        errno = EFBIG;
        return -1;
    }
    return board_write(dir, BOARD_SCAN, scan->text, scan->len);
}
