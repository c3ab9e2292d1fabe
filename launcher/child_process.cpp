// SPDX-License-Identifier: ISC
#include "child_process.h"

#include "hex_digit.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The beginning of /proc/self/status that is read: Pid, SigIgn and SigCgt
// come in its first kilobyte unless the process has a great many
// supplementary groups, and then the child resets every number.
constexpr size_t STATUS_READ = 1024;
// Hex digits of a mask of this system's signals: 16 for 64, 32 for MIPS's
// 128. A mask of another width describes other signal numbers (those of
// the machine under an emulator, say) and is not used.
constexpr size_t MASK_DIGITS = (NSIG - 1 + 3) / 4;
static_assert(MASK_DIGITS <= 32, "four 32-bit words of signals");
// Numbers 0..126 are reset in a child: 127 itself is left alone.
constexpr int RESET_SIGNAL_LIMIT = 127;

// /proc/self/status stays open between calls: reading it again costs less
// than opening it each time. The program may have closed the descriptor
// and given its number to a file of its own, and a forked child inherits
// its parent's: what it reads is only trusted while it names this process,
// and the descriptor is only the library's to close while it is still the
// file it opened.
struct status_file {
    int fd;      // -1 while none is open
    dev_t dev;   // the file opened, as fstat knows it
    ino_t ino;
};

status_file status_of_self = {-1, 0, 0};

// The text of the field ("\nPid:\t") up to the end of its line, or null.
const char *field_text(const char *status, const char *field, size_t *length)
{
    const char *at = strstr(status, field);
    if (at == nullptr)
        return nullptr;
    at += strlen(field);
    const char *end = strchr(at, '\n');
    if (end == nullptr)
        return nullptr;
    *length = static_cast<size_t>(end - at);
    return at;
}

bool names_process(const char *status, pid_t pid)
{
    char expected[16];
    int n = snprintf(expected, sizeof expected, "%d", static_cast<int>(pid));
    size_t length;
    const char *text = field_text(status, "\nPid:\t", &length);
    return text != nullptr && length == static_cast<size_t>(n) && memcmp(text, expected, length) == 0;
}

// One read from the start: the kernel writes the whole text afresh for a
// read that does not continue the previous one.
bool read_start(int fd, char (&buf)[STATUS_READ + 1])
{
    ssize_t n = pread(fd, buf, STATUS_READ, 0);
    if (n < 0)
        return false;
    buf[n] = '\0';
    return true;
}

bool read_status(char (&buf)[STATUS_READ + 1])
{
    const pid_t self = getpid();
    status_file &f = status_of_self;
    if (f.fd >= 0) {
        const bool read = read_start(f.fd, buf);
        if (read && names_process(buf, self))
            return true;
        // Still the file it was opened on, of the process that forked this
        // one (which may have ended since, and then cannot be read): ours
        // to close. Anything else is the program's now.
        struct stat st;
        if (fstat(f.fd, &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino)
            close(f.fd);
        f.fd = -1;
    }
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) < 0 || !read_start(fd, buf) || !names_process(buf, self)) {
        close(fd); // a /proc of another pid namespace
        return false;
    }
    f = status_file{fd, st.st_dev, st.st_ino};
    return true;
}

// Adds the signals of the mask field ("\nSigCgt:\t") to bits; false when
// the field is missing, malformed or of another width. The mask is
// hexadecimal, its last digit holding signals 1 to 4.
bool add_mask_field(const char *status, const char *field, uint32_t (&bits)[4])
{
    size_t count;
    const char *digits = field_text(status, field, &count);
    if (digits == nullptr || count != MASK_DIGITS)
        return false;
    for (size_t k = 0; k < count; ++k) {
        const int nibble = hex_digit(digits[count - 1 - k]);
        if (nibble < 0)
            return false;
        bits[k / 8] |= static_cast<uint32_t>(nibble) << (4 * (k % 8));
    }
    return true;
}

bool is_set(const uint32_t (&bits)[4], int sig)
{
    return (bits[(sig - 1) / 32] >> ((sig - 1) % 32)) & 1;
}

} // namespace

void prepare_child_signals(child_signals *s)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &s->caller_mask);
    memset(s->caught_or_ignored, 0, sizeof s->caught_or_ignored);
    char status[STATUS_READ + 1];
    s->unknown = !read_status(status) || !add_mask_field(status, "\nSigIgn:\t", s->caught_or_ignored) ||
                 !add_mask_field(status, "\nSigCgt:\t", s->caught_or_ignored);
}

void restore_caller_mask(const child_signals *s)
{
    sigprocmask(SIG_SETMASK, &s->caller_mask, nullptr);
}

void reset_child_signals(const child_signals *s)
{
    for (int sig = 0; sig < RESET_SIGNAL_LIMIT; ++sig) {
        if (s->unknown || (sig > 0 && is_set(s->caught_or_ignored, sig)))
            signal(sig, SIG_DFL);
    }
    restore_caller_mask(s);
}

void report_fork_failure()
{
    perror("fork failed");
}

int wait_for_child(pid_t pid, int status)
{
    waitpid(pid, &status, 0);
    return status;
}
