// SPDX-License-Identifier: ISC
/* The least `nvram show` does: read the image and print NAME=VALUE lines
 * (no escaping, no checks). Usage: bare_show IMAGE */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define IMAGE_HEADER 20

int main(int argc, char **argv)
{
    static char image[65536];
    int fd = argc == 2 ? open(argv[1], O_RDONLY) : -1;
    if (fd < 0)
        return 1;
    ssize_t size = read(fd, image, sizeof image - 1);
    close(fd);
    if (size < IMAGE_HEADER)
        return 1;
    for (const char *p = image + IMAGE_HEADER; p < image + size;) {
        const char *value = p + strlen(p) + 1;
        fputs(p, stdout);
        putchar('=');
        fputs(value, stdout);
        putchar('\n');
        p = value + strlen(value) + 1;
    }
    return 0;
}
