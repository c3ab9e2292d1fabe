// SPDX-License-Identifier: ISC
// boardrun: plays the emulated board's demo, tortures its store with power
// cuts, or the firmware with faults, driving the board over its serial
// console.
#include "console.h"
#include "demo.h"
#include "faults.h"
#include "powercut.h"
#include "timeline.h"
#include "vm.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr char USAGE[] =
    "usage: boardrun demo|powercut ROUNDS|faults ROUNDS --kernel FILE --initrd FILE --flash FILE\n"
    "                --work DIR [--timeline FILE]\n"
    "Boots the board in qemu-system-mips and drives it over its console.\n"
    "  demo            play every flow; exit 0 when all passed\n"
    "  powercut N      N rounds of commits cut by a power loss; exit 0 when\n"
    "                  no store was damaged and no commit lost\n"
    "  faults N        N rounds of faults injected into the firmware; exit 0\n"
    "                  when every one was survived\n"
    "  --flash FILE    the board's 4 MiB NOR flash, kept between boots\n"
    "  --work DIR      where the board's syslog stream is kept\n"
    "  --timeline FILE a copy of the demo's output\n";

// Filled by parse from the command line. rounds stays 0 in demo mode, and timeline_file points
// into argv, which lasts as long as the process.
struct options {
    std::string mode;
    int rounds = 0;
    vm_config vm;
    const char *timeline_file = nullptr;
};

// The mode and its round count are positional and come first; the options follow as name and value
// pairs, and the last of a repeated option wins. On false, o may be partly filled.
bool parse(int argc, char **argv, options *o)
{
    int i = 1;
    if (i < argc)
        o->mode = argv[i++];
    if (o->mode == "powercut" || o->mode == "faults") {
        // The bounds test runs before argv is read. atoi yields 0 for text without a leading
        // number, so "powercut --kernel" is refused just like a count of 0.
        if (i >= argc || (o->rounds = atoi(argv[i++])) <= 0)
            return false;
    } else if (o->mode != "demo") {
        return false;
    }
    // A name left without its value stops the loop early: for "demo --kernel k --initrd", argc is
    // 5 and i goes from 2 to 4, so the i == argc test below fails.
    for (; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        const char *value = argv[i + 1];
        if (opt == "--kernel")
            o->vm.kernel = value;
        else if (opt == "--initrd")
            o->vm.initrd = value;
        else if (opt == "--flash")
            o->vm.flash = value;
        else if (opt == "--work")
            o->vm.work_dir = value;
        else if (opt == "--timeline")
            o->timeline_file = value;
        else
            return false;
    }
    return i == argc && !o->vm.kernel.empty() && !o->vm.initrd.empty() && !o->vm.flash.empty() &&
           !o->vm.work_dir.empty();
}

// Only the demo has its board started and killed here; run_powercut boots and kills one itself in
// every round.
int play(const options &o)
{
    if (o.mode == "powercut")
        return run_powercut(o.vm, o.rounds);
    if (o.mode == "faults")
        return run_faults(o.vm, o.rounds);
    if (vm_start(o.vm) < 0) {
        perror("qemu-system-mips");
        return 1;
    }
    console_attach();
    note("demo", "power on");
    int rc = run_demo(o.vm);
    // Runs whether or not the demo passed, so that qemu is dead and reaped before main reads the
    // console log.
    vm_kill();
    return rc;
}

// A failed run ends with what the board's console last showed: a hung boot
// or a panic prints nothing the timeline keeps.
void show_console_tail(const std::string &path)
{
    constexpr size_t LINES = 40;
    FILE *f = fopen(path.c_str(), "r");
    if (f == nullptr)
        return;
    std::vector<std::string> tail;
    char buf[512];
    // A line longer than 511 characters arrives in pieces, and each piece counts towards LINES.
    while (fgets(buf, sizeof buf, f) != nullptr) {
        tail.emplace_back(buf);
        // The oldest entry goes once there are 41, so a log of 100 short lines leaves 61 to 100.
        if (tail.size() > LINES)
            tail.erase(tail.begin());
    }
    fclose(f);
    printf("== the board's console, last %zu lines (%s)\n", tail.size(), path.c_str());
    for (const std::string &line : tail)
        fputs(line.c_str(), stdout);
}

} // namespace

// Exits 2 on bad usage, otherwise with the result of play. With SIGPIPE ignored, a write to a dead
// qemu fails inside vm_type and the run can still end with the console tail.
int main(int argc, char **argv)
{
    options o;
    if (!parse(argc, argv, &o)) {
        fputs(USAGE, stderr);
        return 2;
    }
    // The console is a pipe to qemu, which may end at any time.
    signal(SIGPIPE, SIG_IGN);
    timeline_start(o.timeline_file);
    int rc = play(o);
    if (rc != 0)
        show_console_tail(o.vm.work_dir + "/console.log");
    return rc;
}
