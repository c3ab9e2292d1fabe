// SPDX-License-Identifier: ISC
// fwrouter: process 1 of the simulated router. It runs the firmware's init
// with the simulated board plugged in: it powers the router on from an
// installed firmware root, applies the changes it is asked for on SIGUSR1,
// reboots on SIGTERM and reaps orphans. It serves /dev/log itself, and
// plays the demo or reads console commands.
#include "console.h"
#include "demo.h"
#include "event_loop.h"
#include "firmware.h"
#include "flows.h"
#include "report.h"
#include "syslog_server.h"
#include "timeline.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

constexpr char USAGE[] =
    "usage: fwrouter --root DIR [--interactive] [--timeline FILE] [--report FILE.svg] [--countdown N]\n"
    "Process 1 of the simulated router; start it with sandbox --as-init.\n"
    "  --root DIR        the firmware root that cmake --install laid out\n"
    "  --interactive     read console commands instead of playing the demo\n"
    "  --timeline FILE   write a copy of the output to FILE\n"
    "  --report FILE     write the run as an SVG chart to FILE when it ends\n"
    "  --countdown N     wanwatch's countdown (default 10 polls)\n";

struct options {
    std::string root;
    const char *timeline_file = nullptr;
    const char *report_file = nullptr;
    bool interactive = false;
    std::string countdown; // the init's own
};

bool parse(int argc, char **argv, options *o)
{
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--interactive") {
            o->interactive = true;
        } else if (i + 1 < argc && opt == "--root") {
            o->root = argv[++i];
        } else if (i + 1 < argc && opt == "--timeline") {
            o->timeline_file = argv[++i];
        } else if (i + 1 < argc && opt == "--report") {
            o->report_file = argv[++i];
        } else if (i + 1 < argc && opt == "--countdown") {
            o->countdown = argv[++i];
        } else {
            return false;
        }
    }
    return !o->root.empty();
}

// The firmware's programs come first in the search path: buttond runs
// "nvram" through it, as on the device.
void use_firmware_root(const std::string &root)
{
    const char *old = getenv("PATH");
    std::string path = root + "/usr/sbin:" + root + "/usr/bin:" + root + "/sbin:" + root + "/bin:" +
                       (old != nullptr ? old : "/usr/sbin:/usr/bin:/sbin:/bin");
    setenv("PATH", path.c_str(), 1);
}

// The stand-in PPP daemon is built beside this program.
std::string beside_me(const char *name)
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return name;
    self[n] = '\0';
    std::string dir(self);
    return dir.substr(0, dir.rfind('/') + 1) + name;
}

} // namespace

int main(int argc, char **argv)
{
    options opts;
    if (!parse(argc, argv, &opts)) {
        fputs(USAGE, stderr);
        return 2;
    }
    if (getpid() != 1) {
        fputs("fwrouter: must run as process 1: sandbox --as-init [OPTIONS] -- fwrouter ...\n", stderr);
        return 2;
    }
    // As an init does: no process of the router shares a process group
    // with the sandbox's starter outside.
    setsid();
    if (firmware_setup(router_settings{opts.countdown, beside_me("pppd"), opts.root}) < 0) {
        perror("fwrouter: signals");
        return 1;
    }
    use_firmware_root(opts.root);
    timeline_start(opts.timeline_file);
    loop_setup(firmware_init());
    if (syslog_serve() < 0)
        return 1;
    say("   time  who       what");
    int status = 1;
    bool played = false;
    if (power_on() == 0) {
        if (opts.interactive) {
            status = run_console();
        } else {
            run_demo();
            played = true;
        }
    }
    power_off();
    // The summary comes last, after the router's own last lines.
    if (played)
        status = flow_summary();
    if (opts.report_file != nullptr && write_report(opts.report_file) < 0)
        status = 1;
    return status;
}
