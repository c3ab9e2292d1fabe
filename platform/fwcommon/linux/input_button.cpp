// SPDX-License-Identifier: ISC
// The reset button as the input subsystem shows it: a key device (as GPIO
// keys appear) that reports KEY_RESTART. The device is the lowest-numbered
// /dev/input/eventN (N below input_devices_max) whose key capabilities
// include KEY_RESTART; it is found at the first call and kept open, and
// looked for again once it is gone. Its state is read with EVIOCGKEY, the
// keys held now: no event queue to drain and no press missed between calls.
//
// buttond calls this from its SIGALRM handler: only system calls here, no
// allocation, no stdio.
#include "exported.h"

#include "input_keys.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr unsigned int input_devices_max = 64;
constexpr unsigned int button_key = KEY_RESTART;

int button_fd = -1;

bool reports_button(int fd)
{
    unsigned long keys[input_key_words] = {};
    return ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) >= 0 && input_key_set(keys, input_key_words, button_key);
}

// "/dev/input/event" and the decimal n into path.
void event_path(unsigned int n, char (&path)[32])
{
    static constexpr char prefix[] = "/dev/input/event";
    size_t at = 0;
    for (; prefix[at] != '\0'; ++at)
        path[at] = prefix[at];
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        path[at++] = digits[--count];
    path[at] = '\0';
}

int find_button()
{
    for (unsigned int n = 0; n < input_devices_max; ++n) {
        char path[32];
        event_path(n, path);
        int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (reports_button(fd))
            return fd;
        close(fd);
    }
    return -1;
}

} // namespace

int get_reset_button_state(void)
{
    if (button_fd < 0)
        button_fd = find_button();
    if (button_fd < 0)
        return -1;
    unsigned long keys[input_key_words] = {};
    if (ioctl(button_fd, EVIOCGKEY(sizeof keys), keys) < 0) {
        close(button_fd); // unplugged: look for it again next time
        button_fd = -1;
        return -1;
    }
    return input_key_set(keys, input_key_words, button_key) ? 1 : 0;
}
