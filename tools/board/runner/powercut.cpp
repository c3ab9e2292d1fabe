#include "powercut.h"

#include "console.h"
#include "timeline.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

namespace {

constexpr double BOOT_DEADLINE = 180.0;
// A large value rewritten with every commit, so that a cut can land in the
// middle of a real write, and that must always match the counter.
constexpr int FILLER_SIZE = 2048;
constexpr char COMMITTED[] = "committed ";

// Each commit sets the counter and its mirror together, then says so. The
// loop runs in the background ("& true": the console adds its own "; ...").
std::string writer_command()
{
    return "filler=$(printf '%" + std::to_string(FILLER_SIZE) +
           "s' | tr ' ' x); i=$(nvram get counter) || i=0; "
           "(while i=$((i + 1)); nvram set counter=$i set mirror=$i-$filler; do echo " +
           COMMITTED + "$i; done) >/dev/console 2>&1 & true";
}

struct store_check {
    bool damaged = false;
    long counter = 0;
    std::string why;
};

store_check check_store()
{
    store_check c;
    std::string out;
    if (console_run("grep -q ' /data jffs2 ' /proc/mounts", &out) != 0) {
        c.damaged = true;
        c.why = "the flash partition is not mounted";
        return c;
    }
    if (console_run("nvram show >/dev/null", &out) != 0) {
        c.damaged = true;
        c.why = "the store cannot be read: " + out.substr(0, out.find('\n'));
        return c;
    }
    // Read and compared on the board, answered in one tagged line: the
    // console may carry a kernel message into the middle of a long one.
    std::string filler = "$(printf '%" + std::to_string(FILLER_SIZE) + "s' | tr ' ' x)";
    for (int attempt = 0; attempt < 3; ++attempt) {
        console_run("c=$(nvram get counter) || c=0; m=$(nvram get mirror) || m=; "
                    "if [ \"$m\" = \"$c-" + filler + "\" ] || [ \"$c$m\" = 0 ]; then r=ok; else r=${m%%-*}; fi; "
                    "echo \"@store $c $r\"",
                    &out);
        size_t at = out.rfind("@store ");
        char verdict[32] = {};
        if (at != std::string::npos && sscanf(out.c_str() + at, "@store %ld %31s", &c.counter, verdict) == 2) {
            if (std::string(verdict) != "ok") {
                c.damaged = true;
                c.why = "counter " + std::to_string(c.counter) + " but its mirror says " + verdict;
            }
            return c;
        }
    }
    c.damaged = true;
    c.why = "the store's values could not be read: " + out.substr(0, out.find('\n'));
    return c;
}

bool boot(const vm_config &config)
{
    if (vm_start(config) < 0)
        return false;
    console_attach();
    double deadline = timeline_now() + BOOT_DEADLINE;
    while (console_boots() < 1 && timeline_now() < deadline && vm_running())
        console_idle(0.5);
    return console_ready(deadline - timeline_now());
}

} // namespace

int run_powercut(const vm_config &config, int rounds)
{
    srand(static_cast<unsigned>(time(nullptr)));
    int damaged = 0;
    int lost = 0;
    long committed = 0;
    timeline_echo(false);
    for (int round = 1; round <= rounds + 1; ++round) {
        if (!boot(config)) {
            vm_kill();
            printf("round %d: the board did not boot\n", round);
            ++damaged;
            break;
        }
        store_check c = check_store();
        if (round > 1) {
            std::string verdict = "ok";
            if (c.damaged) {
                ++damaged;
                verdict = "DAMAGED: " + c.why;
            } else if (c.counter < committed) {
                ++lost;
                verdict = "LOST: commit " + std::to_string(committed) + " had returned";
            }
            printf("round %d: cut after commit %ld, the store holds %ld: %s\n", round - 1, committed, c.counter,
                   verdict.c_str());
            fflush(stdout);
        }
        if (round > rounds) {
            vm_kill();
            break;
        }
        committed = c.counter;
        console_listen([&committed](const std::string &line) {
            if (line.rfind(COMMITTED, 0) == 0)
                committed = atol(line.c_str() + sizeof COMMITTED - 1);
        });
        console_run(writer_command());
        long first = committed;
        double deadline = timeline_now() + 60;
        while (committed == first && timeline_now() < deadline)
            console_idle(0.1);
        // Anywhere within a few commits: the cut must be able to land in
        // every phase of one.
        console_idle(0.2 + (rand() % 3000) / 1000.0);
        vm_kill();
        console_listen(nullptr);
    }
    printf("%d rounds, %d damaged, %d lost\n", rounds, damaged, lost);
    return damaged == 0 && lost == 0 ? 0 : 1;
}
