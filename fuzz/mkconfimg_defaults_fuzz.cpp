// SPDX-License-Identifier: ISC
// mkconfimg on a defaults list: the input is the list, read from a memory
// file; the image is written in a directory of the harness's own in memory
// (it is renamed into place, which a memory file cannot be). A list that
// it takes must give an image the store accepts, within the capacity.
#include "image.h"

#include <fcntl.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

int mkconfimg_main(int argc, char **argv);

namespace {

constexpr size_t CAPACITY = 32768;

struct memory_files {
    int list = -1;
    char list_path[32];
    char image_dir[32] = "/dev/shm/fuzz-mkconfimg.XXXXXX";
    char image_path[64];
};

memory_files files;

int memory_file(const char *name, char (&path)[32])
{
    const int fd = memfd_create(name, 0);
    if (fd < 0)
        abort();
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return fd;
}

void remove_image_dir()
{
    unlink(files.image_path);
    rmdir(files.image_dir);
}

void check_image()
{
    const int fd = open(files.image_path, O_RDONLY | O_CLOEXEC);
    const off_t size = fd < 0 ? -1 : lseek(fd, 0, SEEK_END);
    if (size < 0 || static_cast<size_t>(size) > CAPACITY)
        abort();
    std::vector<unsigned char> image(static_cast<size_t>(size));
    size_t count;
    const bool read = pread(fd, image.data(), image.size(), 0) == size;
    close(fd);
    if (!read || image_count(image.data(), image.size(), &count) < 0)
        abort();
    std::vector<nv_pair> pairs(count);
    if (image_decode(image.data(), image.size(), pairs.data()) < 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    files.list = memory_file("defaults.txt", files.list_path);
    if (mkdtemp(files.image_dir) == nullptr)
        abort();
    snprintf(files.image_path, sizeof files.image_path, "%s/defaults.img", files.image_dir);
    atexit(remove_image_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (ftruncate(files.list, 0) < 0 || pwrite(files.list, data, size, 0) != static_cast<ssize_t>(size))
        abort();
    unlink(files.image_path);
    char capacity[16];
    snprintf(capacity, sizeof capacity, "%zu", CAPACITY);
    char program[] = "mkconfimg";
    char *argv[] = {program, capacity, files.list_path, files.image_path, nullptr};
    optind = 0; // getopt_long parses afresh
    const int rc = mkconfimg_main(4, argv);
    if (rc == 0)
        check_image();
    else if (rc != 1)
        abort();
    return 0;
}
