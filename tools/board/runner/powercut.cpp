// SPDX-License-Identifier: ISC
#include "powercut.h"

#include "console.h"
#include "gdbstub.h"
#include "timeline.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

namespace {

// A large value rewritten with every commit, so that a cut can land in the
// middle of a real write, and that must always match the counter.
constexpr int FILLER_SIZE = 2048;
constexpr char COMMITTED[] = "committed ";
constexpr char STORE[] = "/data/nvram.img";
// Bytes of flash a commit takes, about: the image (defaults, counter and
// mirror) and the file system's nodes and directory entries.
constexpr double COMMIT_BYTES = 2900;
constexpr double PARTITION_BYTES = 0x2e0000;
// JFFS2 renames in two steps: the new name's directory entry is written,
// then this function removes the old name. A cut on its first instruction
// leaves both names linked to one file.
constexpr char RENAME_SECOND_HALF[] = "jffs2_do_unlink";
// A cut inside a rename lands on one of the next renames (a commit makes
// two: the store becomes the previous copy, the new file the store), up to
// about this many on: so many commits a round that the rounds wrap the
// store's partition again and again (JFFS2's garbage collection).
constexpr int RENAMES_SKIPPED = 60;
// A random cut lands within this many milliseconds of commits.
constexpr int RANDOM_CUT_MS = 10000;

std::string filler_text()
{
    return "$(printf '%" + std::to_string(FILLER_SIZE) + "s' | tr ' ' x)";
}

// Each commit sets the counter and its mirror together, then says so. The
// loop runs in the background ("& true": the console adds its own "; ...").
std::string writer_command()
{
    return "filler=" + filler_text() +
           "; i=$(nvram get counter) || i=0; "
           "(while i=$((i + 1)); nvram set counter=$i set mirror=$i-$filler; do echo " +
           COMMITTED + "$i; done) >/dev/console 2>&1 & true";
}

struct store_check {
    bool damaged = false;
    long counter = 0;
    std::string why;
    std::string report; // what nvram said on its standard error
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
    for (int attempt = 0; attempt < 3; ++attempt) {
        console_run("c=$(nvram get counter 2>/tmp/nvram.err) || c=0; m=$(nvram get mirror) || m=; "
                    "if [ \"$m\" = \"$c-" + filler_text() + "\" ] || [ \"$c$m\" = 0 ]; then r=ok; else r=${m%%-*}; fi; "
                    "echo \"@store $c $r\"; sed 's/^/@err /' /tmp/nvram.err",
                    &out);
        size_t at = out.rfind("@store ");
        char verdict[32] = {};
        if (at != std::string::npos && sscanf(out.c_str() + at, "@store %ld %31s", &c.counter, verdict) == 2) {
            if (std::string(verdict) != "ok") {
                c.damaged = true;
                c.why = "counter " + std::to_string(c.counter) + " but its mirror says " + verdict;
            }
            size_t err = out.find("@err ");
            if (err != std::string::npos)
                c.report = out.substr(err + 5, out.find('\n', err) - err - 5);
            return c;
        }
    }
    c.damaged = true;
    c.why = "the store's values could not be read: " + out.substr(0, out.find('\n'));
    return c;
}

// The store's names on the flash after a boot: inode, link count, size.
struct store_names {
    unsigned long ino[3] = {}; // store, previous copy, temporary file; 0: none
    unsigned long links[3] = {};
    unsigned long size[3] = {};
};

constexpr const char *NAME_SUFFIX[3] = {"", ".prev", ".tmp"};

bool read_names(store_names *names)
{
    std::string cmd = "for f in";
    for (const char *suffix : NAME_SUFFIX)
        cmd += std::string(" ") + STORE + suffix;
    cmd += "; do [ -e $f ] && echo \"@name $f $(ls -lid $f)\"; done; echo @names";
    std::string out;
    for (int attempt = 0; attempt < 3; ++attempt) {
        *names = store_names{};
        console_run(cmd, &out);
        if (out.find("@names") == std::string::npos)
            continue;
        for (size_t at = out.find("@name "); at != std::string::npos; at = out.find("@name ", at + 1)) {
            char path[128];
            unsigned long ino, links, size;
            if (sscanf(out.c_str() + at, "@name %127s %lu %*s %lu %*s %*s %lu", path, &ino, &links, &size) != 4)
                continue;
            for (int i = 0; i < 3; ++i) {
                if (std::string(path) == std::string(STORE) + NAME_SUFFIX[i]) {
                    names->ino[i] = ino;
                    names->links[i] = links;
                    names->size[i] = size;
                }
            }
        }
        return true;
    }
    return false;
}

// What a single cut may leave, given the names after the boot before:
// a second name of the store only as the trace of a rename that this cut
// landed in, and a temporary file no older than this boot (every round
// commits, and a commit first removes what stands at the temporary name).
// Which rename the names show cut in the middle, if any.
enum rename_cut { NO_RENAME_CUT, STORE_TO_PREVIOUS_CUT, NEW_FILE_TO_STORE_CUT };

constexpr const char *RENAME_CUT_TEXT[] = {"at a random moment", "inside the rename of the store to its previous copy",
                                           "inside the rename of the new file over the store"};

std::string names_fault(const store_names &now, const store_names &before, rename_cut *cut)
{
    *cut = NO_RENAME_CUT;
    if (now.ino[2] != 0 && now.ino[2] == before.ino[2] && now.size[2] == before.size[2])
        return "a temporary file older than a boot";
    if (now.ino[0] != 0 && now.links[0] > 1) {
        *cut = now.ino[0] == now.ino[1] ? STORE_TO_PREVIOUS_CUT
               : now.ino[0] == now.ino[2] ? NEW_FILE_TO_STORE_CUT
                                          : NO_RENAME_CUT;
        if (*cut == NO_RENAME_CUT)
            return "the store has a second link that is not a name of the store";
        if (now.ino[0] == before.ino[0] && before.links[0] > 1)
            return "a second link to the store outlived a round of commits";
    }
    return "";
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

// Holds the board at the second half of a rename a few renames on and cuts
// the power there; false when none came (the cut then lands where the
// board is).
bool cut_inside_rename(const vm_config &config, uint32_t address)
{
    int gdb = gdb_connect(config.gdb, 10);
    bool stopped = false;
    if (gdb >= 0 && gdb_break_at(gdb, address) == 0) {
        int skip = rand() % RENAMES_SKIPPED;
        double deadline = timeline_now() + 30;
        while (timeline_now() < deadline) {
            console_idle(0.05);
            if (!gdb_stopped(gdb, 0.05))
                continue;
            if (skip-- == 0) {
                stopped = true;
                break;
            }
            if (gdb_pass(gdb, address) < 0)
                break;
        }
    }
    vm_kill();
    gdb_close(gdb);
    return stopped;
}

// The first line of the board's syslog stream that holds text, or "".
std::string syslog_line(const vm_config &config, const std::string &text)
{
    FILE *f = fopen((config.work_dir + "/syslog.stream").c_str(), "r");
    if (f == nullptr)
        return "";
    char line[1024];
    std::string found;
    while (found.empty() && fgets(line, sizeof line, f) != nullptr) {
        if (strstr(line, text.c_str()) != nullptr)
            found.assign(line, strcspn(line, "\r\n"));
    }
    fclose(f);
    return found;
}

// The store file damaged in place on purpose after two known commits: the
// next boot must read the commit before (the last good copy), say so, and
// the next commit must mend the store.
std::string damaged_store_file(const vm_config &config, long counter)
{
    long last_good = counter + 1;
    auto commit = [](long from, long to) {
        return "(filler=" + filler_text() + "; i=" + std::to_string(from) + "; while [ $i -le " + std::to_string(to) +
               " ]; do nvram set counter=$i set mirror=$i-$filler 2>&1 | grep . && exit 1; i=$((i + 1)); done; exit 0)";
    };
    if (console_run(commit(last_good, last_good + 1)) != 0)
        return "the two commits before the damage failed";
    if (console_run(std::string("printf XXXX | dd of=") + STORE + " bs=1 seek=24 conv=notrunc 2>/dev/null; sync") != 0)
        return "the store file could not be damaged";
    vm_kill();
    if (!boot(config))
        return "the board did not boot";
    store_check c = check_store();
    if (c.damaged)
        return "the store did not come up: " + c.why;
    if (c.counter != last_good)
        return "the store holds " + std::to_string(c.counter) + ", the last good copy " + std::to_string(last_good);
    // Said by nvram, or by the first reader at boot in the syslog when a
    // commit at boot has mended the store already.
    std::string said = c.report;
    if (said.find("damaged image") == std::string::npos)
        said = syslog_line(config, "damaged image");
    if (said.empty())
        return "neither nvram nor the syslog said the store file is damaged";
    printf("damaged store file: the store came up with the last good commit %ld; said: %s\n", last_good,
           said.c_str());
    if (console_run(commit(last_good + 2, last_good + 2)) == 0)
        return "the commit that mends the store did not see the damage";
    store_check mended = check_store();
    if (!mended.report.empty() || mended.counter != last_good + 2)
        return "the store was not mended by the next commit";
    return "";
}

} // namespace

int run_powercut(const vm_config &base, int rounds)
{
    vm_config config = base;
    config.gdb = config.work_dir + "/gdb.sock";
    const uint32_t rename_address = kernel_symbol(config.kernel, RENAME_SECOND_HALF);
    if (rename_address == 0)
        printf("no %s in %s: every cut lands at a random moment\n", RENAME_SECOND_HALF, config.kernel.c_str());
    srand(static_cast<unsigned>(time(nullptr)));
    int damaged = 0;
    int lost = 0;
    int rename_cuts[3] = {};
    long committed = 0;
    long commits = 0;
    double started = timeline_now();
    double seconds = 0;
    store_names before;
    timeline_echo(false);
    for (int round = 1; round <= rounds + 1; ++round) {
        if (!boot(config)) {
            vm_kill();
            printf("round %d: the board did not boot\n", round);
            ++damaged;
            break;
        }
        store_check c = check_store();
        store_names names;
        bool names_read = read_names(&names);
        if (round > 1) {
            rename_cut cut = NO_RENAME_CUT;
            std::string fault = names_read ? names_fault(names, before, &cut) : "its names could not be read";
            ++rename_cuts[cut];
            std::string verdict = "ok";
            if (c.damaged || !fault.empty()) {
                ++damaged;
                verdict = "DAMAGED: " + (c.damaged ? c.why : "the flash holds " + fault);
            } else if (c.counter < committed) {
                ++lost;
                verdict = "LOST: commit " + std::to_string(committed) + " had returned";
            }
            printf("round %d: cut %s after commit %ld, the store holds %ld: %s\n", round - 1,
                   RENAME_CUT_TEXT[cut], committed, c.counter, verdict.c_str());
            fflush(stdout);
            commits += c.counter > committed ? c.counter - committed : 0;
        }
        before = names;
        if (round > rounds) {
            seconds = timeline_now() - started;
            std::string fault = c.damaged ? "" : damaged_store_file(config, c.counter);
            if (!fault.empty()) {
                printf("damaged store file: %s\n", fault.c_str());
                ++damaged;
            }
            vm_kill();
            break;
        }
        long first = committed = c.counter;
        console_listen([&committed](const std::string &line) {
            if (line.rfind(COMMITTED, 0) == 0)
                committed = atol(line.c_str() + sizeof COMMITTED - 1);
        });
        console_run(writer_command());
        double deadline = timeline_now() + 60;
        while (committed == first && timeline_now() < deadline)
            console_idle(0.1);
        // Every other round the cut is held for the middle of a rename;
        // the others land anywhere within a few commits, in every phase
        // of one.
        if (round % 2 == 0 && rename_address != 0) {
            cut_inside_rename(config, rename_address);
        } else {
            console_idle(0.2 + (rand() % RANDOM_CUT_MS) / 1000.0);
            vm_kill();
        }
        commits += committed - first;
        console_listen(nullptr);
    }
    printf("%ld commits (%.1f a round), %.0f s (%.1f s a round), %d cut inside a rename (%d of the store to its "
           "previous copy, %d of the new file over the store), about %.1f MiB written (%.1f times the store's "
           "partition)\n",
           commits, double(commits) / rounds, seconds, seconds / rounds,
           rename_cuts[STORE_TO_PREVIOUS_CUT] + rename_cuts[NEW_FILE_TO_STORE_CUT], rename_cuts[STORE_TO_PREVIOUS_CUT],
           rename_cuts[NEW_FILE_TO_STORE_CUT],
           double(commits) * COMMIT_BYTES / 1048576, double(commits) * COMMIT_BYTES / PARTITION_BYTES);
    printf("%d rounds, %d damaged, %d lost\n", rounds, damaged, lost);
    return damaged == 0 && lost == 0 ? 0 : 1;
}
