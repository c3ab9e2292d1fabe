// SPDX-License-Identifier: ISC
#include "store_file.h"

#include "store_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Image buffers are allocated in steps of this size: the store read again
// after another process has added a variable or a few bytes still fits.
constexpr size_t IMAGE_BUFFER_STEP = 1024;

file_id identity_of(const struct stat &st)
{
    return file_id{FILE_PRESENT, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Closes a pin only while it still is the file it was opened on: a program
// that closed every descriptor may have got the number back for a file of
// its own.
void unpin(int fd, const file_id &id)
{
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino)
        close(fd);
}

int write_all(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return -1;
        }
        data += n;
        size -= size_t(n);
    }
    return 0;
}

int read_all(int fd, unsigned char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0) {
            errno = EBADMSG;
            return -1;
        }
        data += n;
        size -= size_t(n);
    }
    return 0;
}

int fail_closing(int fd)
{
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

// The store's files are regular files. Anything else in their place (a
// FIFO would hold every open up) is opened without blocking and refused
// as a damaged store. *st is what the descriptor opened.
int open_regular(const char *path, int flags, mode_t mode, struct stat *st)
{
    int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) < 0)
        return fail_closing(fd);
    if (!S_ISREG(st->st_mode)) {
        errno = EBADMSG;
        return fail_closing(fd);
    }
    return fd;
}

// Readable and writable by the owner only, whatever the umask: the store
// holds Wi-Fi keys and PPP passwords. Opened for reading and writing, which
// opens even a FIFO without a reader, so that the type test finds it out.
int open_private(const char *path, int flags)
{
    struct stat st;
    int fd = open_regular(path, flags | O_RDWR | O_CREAT | O_NOFOLLOW, 0600, &st);
    // A change of mode is a write to the flash: the lock file, opened by
    // every commit, is changed only when it is not private yet.
    if (fd >= 0 && (st.st_mode & 07777) != 0600 && fchmod(fd, 0600) < 0)
        return fail_closing(fd);
    return fd;
}

// Makes a change of the directory's entries survive a power loss. Some
// file systems cannot flush a directory (EINVAL) or are read-only (EROFS,
// where nothing is pending); any other failure, EIO above all, means the
// change may not be on the flash.
int flush_dir(const char *path)
{
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    if (fsync(dir) < 0 && errno != EINVAL && errno != EROFS)
        return fail_closing(dir);
    close(dir);
    return 0;
}

// Drops what a temporary file of the store was given.
int discard_temp(int fd)
{
    int saved = errno;
    close(fd);
    unlink(STORE_TEMP);
    errno = saved;
    return -1;
}

// The temporary file, just created, holding image's data on the flash: its
// descriptor (*st what it is), or -1.
int write_temp(const file_image *image, struct stat *st)
{
    // Whatever stands at the temporary name goes first: after a power cut
    // inside a rename it may be a second name of the store itself, and
    // writing through it would change the store in place.
    if (unlink(STORE_TEMP) < 0 && errno != ENOENT)
        return -1;
    int fd = open_private(STORE_TEMP, O_EXCL);
    if (fd < 0)
        return -1;
    if (write_all(fd, image->data, image->size) < 0 || fsync(fd) < 0 || fstat(fd, st) < 0)
        return discard_temp(fd);
    return fd;
}

// The temporary file fd becomes the store, which image then pins.
void pin_store(file_image *image, int fd, const struct stat &st)
{
    unpin(image->pin, image->id);
    image->pin = fd;
    image->id = identity_of(st);
}

int remove_copy(const char *path)
{
    return unlink(path) < 0 && errno != ENOENT ? -1 : 0;
}

} // namespace

file_id file_identity(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0)
        return identity_of(st);
    return file_id{errno == ENOENT ? FILE_MISSING : FILE_UNKNOWN, 0, 0, 0, {0, 0}};
}

bool file_id_same(const file_id &a, const file_id &b)
{
    if (a.state == FILE_UNKNOWN || a.state != b.state)
        return false;
    return a.state == FILE_MISSING ||
           (a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
            a.mtime.tv_nsec == b.mtime.tv_nsec);
}

int file_read(const char *path, size_t limit, file_image *image)
{
    unpin(image->pin, image->id);
    *image = file_image{image->data, 0, image->capacity, -1, NO_IMAGE.id};
    struct stat st;
    int fd = open_regular(path, O_RDONLY, 0, &st);
    if (fd < 0)
        return -1;
    if (size_t(st.st_size) > limit) {
        errno = EBADMSG;
        return fail_closing(fd);
    }
    size_t size = size_t(st.st_size);
    if (image->data == nullptr || size > image->capacity) {
        size_t capacity = (size / IMAGE_BUFFER_STEP + 1) * IMAGE_BUFFER_STEP;
        auto grown = static_cast<unsigned char *>(realloc(image->data, capacity));
        if (grown == nullptr)
            return fail_closing(fd);
        image->data = grown;
        image->capacity = capacity;
    }
    if (read_all(fd, image->data, size) < 0)
        return fail_closing(fd);
    image->size = size;
    image->pin = fd;
    image->id = identity_of(st);
    return 0;
}

void file_release(file_image *image)
{
    free(image->data);
    unpin(image->pin, image->id);
    *image = NO_IMAGE;
}

int store_make_dir()
{
    if (mkdir(STORE_DIR, 0700) < 0)
        return errno == EEXIST ? 0 : -1;
    if (chmod(STORE_DIR, 0700) < 0)
        return -1;
    // Else the first store could be written and flushed into a directory
    // that a power loss then takes away.
    return flush_dir(STORE_PARENT);
}

int store_lock()
{
    if (store_make_dir() < 0)
        return -1;
    int fd = open_private(STORE_LOCK, 0);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX) < 0) {
        if (errno != EINTR)
            return fail_closing(fd);
    }
    return fd;
}

void store_unlock(int fd)
{
    close(fd); // releases the lock
}

int store_replace(file_image *image, previous_copy previous)
{
    struct stat st;
    int fd = write_temp(image, &st);
    if (fd < 0)
        return -1;
    // A copy renamed, never copied: the previous copy is always an image
    // that was once the current one, so the current copy is the newer of
    // the two.
    if ((previous == PREVIOUS_FROM_CURRENT && rename(STORE_FILE, STORE_PREV) < 0) ||
        rename(STORE_TEMP, STORE_FILE) < 0)
        return discard_temp(fd);
    if (flush_dir(STORE_DIR) < 0)
        return fail_closing(fd);
    pin_store(image, fd, st);
    return 0;
}

int store_reset(file_image *image, bool *written)
{
    *written = false;
    // The last good copy goes before the store file, and is gone from the
    // flash first: a reader then finds the store file as it was, else the
    // defaults, never the older copy alone.
    if (remove_copy(STORE_PREV) < 0 || flush_dir(STORE_DIR) < 0 || remove_copy(STORE_FILE) < 0 ||
        flush_dir(STORE_DIR) < 0)
        return -1;
    // From here on every reader finds the defaults, whatever comes: a new
    // file that cannot be written, renamed or flushed changes nothing of
    // what they read.
    struct stat st;
    int fd = write_temp(image, &st);
    if (fd < 0)
        return 0;
    if (rename(STORE_TEMP, STORE_FILE) < 0) {
        discard_temp(fd);
        return 0;
    }
    flush_dir(STORE_DIR);
    pin_store(image, fd, st);
    *written = true;
    return 0;
}
