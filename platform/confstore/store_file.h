/* SPDX-License-Identifier: ISC */
// The store's files: reading an image whole, replacing the store atomically
// and the lock that serialises writers.
#pragma once

#include <stddef.h>
#include <sys/types.h>
#include <time.h>

enum file_state { FILE_UNKNOWN, FILE_MISSING, FILE_PRESENT };

// What tells one version of a file from another without reading it. Writers
// never change a file in place (they rename a new one over it), so a new
// version has a new inode; size and modification time catch anyone who
// edits it in place all the same.
struct file_id {
    file_state state;
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
};

// The identity of path now: FILE_MISSING when it does not exist,
// FILE_UNKNOWN (never equal to anything) when it cannot be examined.
file_id file_identity(const char *path);
bool file_id_same(const file_id &a, const file_id &b);

// An image file read whole. The file is kept open (pin) while its contents
// are in use: an open file keeps its inode number, so a later file can
// never be mistaken for it by identity.
struct file_image {
    unsigned char *data; // malloc'd
    size_t size;
    size_t capacity;     // bytes allocated at data
    int pin;             // -1 when none
    file_id id;
};

constexpr file_image NO_IMAGE = {nullptr, 0, 0, -1, {FILE_UNKNOWN, 0, 0, 0, {0, 0}}};

// Reads path whole into image, in place of the file it held (whose pin is
// released, also on failure): its buffer is reused, and grown only when
// the file is larger. A file larger than limit cannot be an image of the
// store and fails with EBADMSG. -1 with errno on failure (ENOENT when
// missing), the image then holding no file but keeping its buffer.
int file_read(const char *path, size_t limit, file_image *image);

// Frees the data and closes the pin.
void file_release(file_image *image);

// Makes the store's directory (mode 0700) when it does not exist yet.
int store_make_dir();

// Takes the writers' lock beside the store; returns its descriptor, which
// store_unlock gives back, or -1.
int store_lock();
void store_unlock(int fd);

// What a commit does with the last good copy beside the store.
enum previous_copy {
    PREVIOUS_KEPT,         // it stays: the current copy is missing or damaged
    PREVIOUS_FROM_CURRENT, // the current copy, which checks, takes its place
};

// Replaces the store with image's data: writes the temporary file, flushes
// it, makes the previous copy what previous says, renames the temporary
// file over the store and flushes the directory. The temporary file is
// always one it has just created. On success image pins the new store and
// holds its identity. -1 with errno on failure, the store unchanged (a
// reader then finds the old store as the current or the previous copy),
// but for a failed flush of the directory (EIO): the new store is then in
// place but may not outlive a power loss.
int store_replace(file_image *image, previous_copy previous);

// Makes the factory defaults, whose image is image, the store without
// needing free space, for a factory reset on a full flash: removes the
// previous copy, then the store file (each removal flushed), so that every
// reader falls back to the defaults image, then writes image as the store
// file as store_replace does, when there is room for it. 0 once the copies
// are gone (*written: image pins the new store file; else readers read the
// defaults image); -1 with errno when they cannot be removed, a reader then
// finding the store as it was or, when only its last good copy went, its
// store file or the defaults.
int store_reset(file_image *image, bool *written);
