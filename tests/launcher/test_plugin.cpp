// SPDX-License-Identifier: ISC
// A service plug-in for the launcher's tests, loaded as /lib/services.so.
// Every entry records its call in CALL_LOG_PATH, so a test sees which entries
// ran, in which process, with which argument and signal dispositions.
//
// Services: "full" has every entry; "stopstart" only stop and start;
// "stoponly" and "startonly" one entry each; "wan_redial" the one entry the
// firmware requires; "gated" entries wait for GATE_PATH; "mark" writes its
// argument to launcher_test_mark; "signals" records every signal that is
// not at its default or is blocked. The long names are exactly 63 characters
// (the longest entry-point name), formed from the service name
// "abcd...zabcd...", the alphabet repeated.
#include "plugin_paths.h"

#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr int GATE_DEADLINE_MS = 60000;

const char *disposition(int sig)
{
    struct sigaction sa;
    if (sigaction(sig, nullptr, &sa) < 0)
        return "?";
    if (sa.sa_handler == SIG_DFL)
        return "dfl";
    return sa.sa_handler == SIG_IGN ? "ign" : "fn";
}

void record(const char *entry, long long arg, const char *text)
{
    char line[512];
    int n = snprintf(line, sizeof line, "%s|%lld|%d|%s|%s|%s\n", entry, arg, static_cast<int>(getpid()),
                     disposition(SIGCHLD), disposition(SIGUSR1), text);
    int fd = open(CALL_LOG_PATH, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (write(fd, line, static_cast<size_t>(n)) != n)
        perror("test plugin: write");
    close(fd);
}

// Blocks (boundedly) until the test opens the gate, so the test can look at
// its side while the child is still inside the entry.
void wait_for_gate()
{
    for (int waited = 0; waited < GATE_DEADLINE_MS && access(GATE_PATH, F_OK) < 0; waited += 10)
        usleep(10000);
}

[[gnu::constructor]] void plugin_loaded()
{
    record("<load>", 0, "");
}

} // namespace

// Declared and defined at once: the plug-in has no header of entry points.
#define ENTRY(type, name, params) \
    extern "C" type name params;  \
    extern "C" type name params

// "full": every entry. The start entry is called with nothing, a string
// pointer or an int; it records the raw argument register either way.
ENTRY(void, start_full, (intptr_t arg)) { record(__func__, arg, ""); }
ENTRY(void, stop_full, (void)) { record(__func__, 0, ""); }
ENTRY(void, restart_full, (void)) { record(__func__, 0, ""); }
ENTRY(int, full_main, (int argc, char **argv))
{
    char text[256] = "";
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            strncat(text, ",", sizeof text - strlen(text) - 1);
        strncat(text, argv[i], sizeof text - strlen(text) - 1);
    }
    record(__func__, argc, text);
    return 7; // never seen by the caller
}
ENTRY(int, startadv_full, (int arg))
{
    record(__func__, arg, "");
    return arg;
}
ENTRY(int, stopadv_full, (int arg))
{
    record(__func__, arg, "");
    return arg;
}

ENTRY(void, stop_stopstart, (void)) { record(__func__, 0, ""); }
ENTRY(void, start_stopstart, (void)) { record(__func__, 0, ""); }
ENTRY(void, stop_stoponly, (void)) { record(__func__, 0, ""); }
ENTRY(void, start_startonly, (void)) { record(__func__, 0, ""); }
ENTRY(void, start_wan_redial, (intptr_t arg)) { record(__func__, arg, ""); }

ENTRY(void, start_gated, (void))
{
    wait_for_gate();
    record(__func__, 0, "");
}
ENTRY(void, stop_gated, (void))
{
    wait_for_gate();
    record(__func__, 0, "");
}
ENTRY(void, restart_gated, (void))
{
    wait_for_gate();
    record(__func__, 0, "");
}
ENTRY(int, startadv_gated, (int arg))
{
    wait_for_gate();
    record(__func__, arg, "");
    return 0;
}
ENTRY(int, stopadv_gated, (int arg))
{
    wait_for_gate();
    record(__func__, arg, "");
    return 0;
}

// "signals": records the signals whose disposition is not the default and
// the blocked ones, as "nondefault=N,N;blocked=N,N".
namespace {

void append_signals(char (&text)[512], bool (*selected)(int sig))
{
    const char *separator = "";
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!selected(sig))
            continue;
        size_t used = strlen(text);
        snprintf(text + used, sizeof text - used, "%s%d", separator, sig);
        separator = ",";
    }
}

bool not_default(int sig)
{
    struct sigaction sa;
    return sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler != SIG_DFL;
}

bool blocked(int sig)
{
    sigset_t mask;
    return sigprocmask(SIG_SETMASK, nullptr, &mask) == 0 && sigismember(&mask, sig) == 1;
}

void record_signals(const char *entry, int arg)
{
    char text[512] = "nondefault=";
    append_signals(text, not_default);
    strncat(text, ";blocked=", sizeof text - strlen(text) - 1);
    append_signals(text, blocked);
    record(entry, arg, text);
}

} // namespace

ENTRY(void, start_signals, (void)) { record_signals(__func__, 0); }
ENTRY(int, startadv_signals, (int arg))
{
    record_signals(__func__, arg);
    return 0;
}

// Memory a vfork child changes for its parent too.
extern "C" int launcher_test_mark;
int launcher_test_mark;
ENTRY(int, startadv_mark, (int arg))
{
    launcher_test_mark = arg;
    record(__func__, arg, "");
    return 0;
}

// 63-character names: "start_" + 57, "stop_" + 58, "restart_" + 55,
// 58 + "_main", 59 + "_mai" (a longer name loses the end of "_main" first),
// "startadv_" + 54, "stopadv_" + 55 characters of the service name.
ENTRY(void, start_abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcde, (void)) { record(__func__, 0, ""); }
ENTRY(void, stop_abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdef, (void)) { record(__func__, 0, ""); }
ENTRY(void, restart_abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabc, (void)) { record(__func__, 0, ""); }
ENTRY(int, abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdef_main, (int argc, char **))
{
    record(__func__, argc, "");
    return 0;
}
ENTRY(int, abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefg_mai, (int argc, char **))
{
    record(__func__, argc, "");
    return 0;
}
ENTRY(int, startadv_abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzab, (int arg))
{
    record(__func__, arg, "");
    return 0;
}
ENTRY(int, stopadv_abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabc, (int arg))
{
    record(__func__, arg, "");
    return 0;
}
