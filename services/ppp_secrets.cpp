// SPDX-License-Identifier: ISC
#include "ppp_secrets.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t TEMP_NAME_SIZE = 64;
// A quoted user name and password with room for their escapes.
constexpr size_t WORD_SIZE = 2 * 256 + 3;
constexpr const char *SECRETS_FILES[] = {"pap-secrets", "chap-secrets"};

int write_all(int fd, const char *text, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        text += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

// Writes text to name in dir through a temporary name of this process's,
// created 0600 so that the secret is never readable by others, not even
// for a moment, and never one that another writer is filling.
int replace_file(int dir, const char *name, const char *text)
{
    char temp[TEMP_NAME_SIZE];
    snprintf(temp, sizeof temp, ".%s.%ld", name, static_cast<long>(getpid()));
    unlinkat(dir, temp, 0);
    int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    int rc = write_all(fd, text, strlen(text));
    if (close(fd) < 0)
        rc = -1;
    if (rc == 0 && renameat(dir, temp, dir, name) == 0)
        return 0;
    int saved = errno;
    unlinkat(dir, temp, 0);
    errno = saved;
    return -1;
}

// The secrets directory, made when missing: root's own and closed to
// others, or nothing is written into it (EPERM).
int open_secrets_dir(const char *path)
{
    if (mkdir(path, 0700) < 0 && errno != EEXIST)
        return -1;
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return -1;
    struct stat st;
    int error = fstat(dir, &st) < 0                                                  ? errno
                : st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? EPERM
                                                                                     : 0;
    if (error == 0)
        return dir;
    close(dir);
    errno = error;
    return -1;
}

// pppd reads a password that begins with "@/" as the name of a file whose
// first word it sends instead: in clear with PAP, to whoever answers on
// the WAN.
bool password_ok(const char *password)
{
    return strncmp(password, "@/", 2) != 0;
}

} // namespace

int ppp_quote(const char *text, char *out, size_t size)
{
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 >= size)
            return false;
        out[n++] = c;
        return true;
    };
    if (!put('"'))
        return -1;
    for (const char *p = text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f)
            return -1;
        if ((c == '"' || c == '\\') && !put('\\'))
            return -1;
        if (!put(*p))
            return -1;
    }
    if (!put('"'))
        return -1;
    out[n] = '\0';
    return 0;
}

int ppp_write_secrets(const char *path, const char *user, const char *password)
{
    char quoted_user[WORD_SIZE];
    char quoted_password[WORD_SIZE];
    if (!password_ok(password) || ppp_quote(user, quoted_user, sizeof quoted_user) < 0 ||
        ppp_quote(password, quoted_password, sizeof quoted_password) < 0) {
        errno = EINVAL;
        return -1;
    }
    char line[2 * WORD_SIZE + 16];
    snprintf(line, sizeof line, "%s * %s *\n", quoted_user, quoted_password);
    int dir = open_secrets_dir(path);
    if (dir < 0)
        return -1;
    int rc = 0;
    for (const char *name : SECRETS_FILES) {
        if (rc == 0)
            rc = replace_file(dir, name, line);
    }
    int saved = errno;
    close(dir);
    errno = saved;
    return rc;
}
