// SPDX-License-Identifier: ISC
/* The emulated board's reset button: a key device made through uinput that
 * reports KEY_RESTART, as a router's GPIO reset key appears to user space.
 *
 *   uinput-button FIFO
 *
 * makes the device, creates FIFO when it is missing, and then follows the
 * lines written to it: "press" holds the key down, "release" lets it go.
 * The device lives as long as the program (end it with SIGTERM), so a
 * reader that found it once keeps it, as it would a real button. */
#include <errno.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

static int emit(int fd, unsigned short type, unsigned short code, int value)
{
    struct input_event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return write(fd, &ev, sizeof ev) == (ssize_t)sizeof ev ? 0 : -1;
}

static int set_key(int fd, int down)
{
    if (emit(fd, EV_KEY, KEY_RESTART, down) < 0 || emit(fd, EV_SYN, SYN_REPORT, 0) < 0)
        return -1;
    return 0;
}

static int make_device(void)
{
    int fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_HOST;
    snprintf(setup.name, sizeof setup.name, "reset button");
    if (ioctl(fd, UI_SET_EVBIT, EV_KEY) < 0 || ioctl(fd, UI_SET_KEYBIT, KEY_RESTART) < 0 ||
        ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: uinput-button FIFO\n");
        return 2;
    }
    if (mkfifo(argv[1], 0600) < 0 && errno != EEXIST) {
        perror(argv[1]);
        return 1;
    }
    /* Open for writing too, so that a writer closing it is no end of file. */
    FILE *commands = fopen(argv[1], "r+");
    if (commands == NULL) {
        perror(argv[1]);
        return 1;
    }
    int fd = make_device();
    if (fd < 0) {
        perror("uinput-button: /dev/uinput");
        return 1;
    }
    char line[64];
    while (fgets(line, sizeof line, commands) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        int down = strcmp(line, "press") == 0;
        if (!down && strcmp(line, "release") != 0) {
            fprintf(stderr, "uinput-button: unknown command \"%s\"\n", line);
            continue;
        }
        if (set_key(fd, down) < 0) {
            perror("uinput-button: key event");
            return 1;
        }
    }
    return 0;
}
