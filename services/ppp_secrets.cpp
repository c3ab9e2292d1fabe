#include "ppp_secrets.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t PATH_SIZE = 128;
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

// Writes text to dir/name through a temporary file, created 0600 so that
// the secret is never readable by others, not even for a moment.
int replace_file(const char *dir, const char *name, const char *text)
{
    char path[PATH_SIZE];
    char temp[PATH_SIZE];
    if (snprintf(path, sizeof path, "%s/%s", dir, name) >= static_cast<int>(sizeof path) ||
        snprintf(temp, sizeof temp, "%s/.%s.new", dir, name) >= static_cast<int>(sizeof temp)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    unlink(temp);
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    int rc = write_all(fd, text, strlen(text));
    if (close(fd) < 0)
        rc = -1;
    if (rc == 0 && rename(temp, path) == 0)
        return 0;
    int saved = errno;
    unlink(temp);
    errno = saved;
    return -1;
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

int ppp_write_secrets(const char *dir, const char *user, const char *password)
{
    char quoted_user[WORD_SIZE];
    char quoted_password[WORD_SIZE];
    if (ppp_quote(user, quoted_user, sizeof quoted_user) < 0 ||
        ppp_quote(password, quoted_password, sizeof quoted_password) < 0) {
        errno = EINVAL;
        return -1;
    }
    char line[2 * WORD_SIZE + 16];
    snprintf(line, sizeof line, "%s * %s *\n", quoted_user, quoted_password);
    mkdir(dir, 0700);
    for (const char *name : SECRETS_FILES)
        if (replace_file(dir, name, line) < 0)
            return -1;
    return 0;
}
