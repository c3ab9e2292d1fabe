// SPDX-License-Identifier: ISC
// What process 1 says about its work, through the board.
#include "init_core.h"

#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

namespace {

constexpr size_t NOTE_SIZE = 256;
constexpr size_t ARGS_SIZE = 160;

// Appends text to buf, cutting it at the end of buf.
void append(char *buf, size_t size, const char *text)
{
    size_t used = strlen(buf);
    if (used + 1 < size)
        snprintf(buf + used, size - used, "%s", text);
}

// The names of the signals a process of the firmware is likely to die of,
// by number as Linux numbers them on every architecture (the C library has
// no portable way to name a signal).
struct signal_name {
    int number;
    const char *name;
};
constexpr signal_name SIGNAL_NAMES[] = {
    {SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGQUIT, "QUIT"}, {SIGILL, "ILL"},   {SIGTRAP, "TRAP"},
    {SIGABRT, "ABRT"}, {SIGBUS, "BUS"},   {SIGFPE, "FPE"},   {SIGKILL, "KILL"}, {SIGUSR1, "USR1"},
    {SIGSEGV, "SEGV"}, {SIGUSR2, "USR2"}, {SIGPIPE, "PIPE"}, {SIGALRM, "ALRM"}, {SIGTERM, "TERM"},
    {SIGSYS, "SYS"},   {SIGXCPU, "XCPU"}, {SIGXFSZ, "XFSZ"},
};

const char *signal_abbrev(int sig)
{
    for (const signal_name &s : SIGNAL_NAMES) {
        if (s.number == sig)
            return s.name;
    }
    return nullptr;
}

} // namespace

void init_note(init_core *core, const char *format, ...)
{
    if (core->board->note == nullptr)
        return;
    char text[NOTE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    core->board->note(core, text);
}

pid_t init_start(init_core *core, const char *const argv[])
{
    const char *slash = strrchr(argv[0], '/');
    const char *name = slash != nullptr ? slash + 1 : argv[0];
    char args[ARGS_SIZE] = "";
    for (size_t i = 1; argv[i] != nullptr; ++i) {
        append(args, sizeof args, " ");
        append(args, sizeof args, argv[i]);
    }
    pid_t pid = core->board->start(core, name, argv);
    if (pid < 0)
        init_note(core, "cannot start %s%s", name, args);
    else if (args[0] != '\0')
        init_note(core, "started %s[%d]: %s%s", name, static_cast<int>(pid), name, args);
    else
        init_note(core, "started %s[%d]", name, static_cast<int>(pid));
    return pid;
}

void init_describe_status(int wait_status, char *buf, size_t size)
{
    if (WIFEXITED(wait_status)) {
        snprintf(buf, size, "exited with status %d", WEXITSTATUS(wait_status));
    } else if (WIFSIGNALED(wait_status)) {
        const char *abbrev = signal_abbrev(WTERMSIG(wait_status));
        if (abbrev != nullptr)
            snprintf(buf, size, "killed by SIG%s", abbrev);
        else
            snprintf(buf, size, "killed by signal %d", WTERMSIG(wait_status));
    } else {
        snprintf(buf, size, "stopped");
    }
}

void init_escape(const char *text, char *buf, size_t size)
{
    if (size == 0)
        return;
    size_t used = 0;
    buf[0] = '\0';
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p) {
        char one[5];
        if (*p >= 0x20 && *p < 0x7f && *p != '\\')
            snprintf(one, sizeof one, "%c", *p);
        else
            snprintf(one, sizeof one, "\\x%02x", *p);
        size_t len = strlen(one);
        // A byte is shown whole or not at all.
        if (used + len >= size)
            break;
        memcpy(buf + used, one, len + 1);
        used += len;
    }
}
