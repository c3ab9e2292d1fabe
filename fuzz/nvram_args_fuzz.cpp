// nvram's command line, one argument a line, over the in-memory store of
// the fakes: nothing reaches the real store. Staged changes (-n) go to a
// directory of the harness's own and start afresh with every input.
#include "fake_platform.h"
#include "fuzz_args.h"
#include "nvram_staged.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int nvram_main(int argc, char **argv);

char fuzz_nvram_staged[64];

namespace {

// In memory, as the board harness's: a file on disk rewritten at every
// input would set the pace.
char staged_dir[] = "/dev/shm/fuzz-nvram.XXXXXX";

// The staged file and its lock: a file, or with a damaged one what stood
// in its place.
char staged_lock[80];
char staged_aside[80];

void remove_staged()
{
    unlink(fuzz_nvram_staged);
    if (rmdir(staged_aside) < 0)
        unlink(staged_aside);
}

void remove_staged_dir()
{
    remove_staged();
    unlink(staged_lock);
    rmdir(staged_dir);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (mkdtemp(staged_dir) == nullptr)
        abort();
    snprintf(fuzz_nvram_staged, sizeof fuzz_nvram_staged, "%s/staged", staged_dir);
    snprintf(staged_lock, sizeof staged_lock, "%s.lock", fuzz_nvram_staged);
    snprintf(staged_aside, sizeof staged_aside, "%s.bad", fuzz_nvram_staged);
    atexit(remove_staged_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fake::reset();
    remove_staged();
    fake::state().nvram = {{"lan_ipaddr", "192.0.2.254"}, {"wl0_ssid", "Home\nAP\\"}};
    fuzz_argv args;
    fuzz_argv_make(data, size, "nvram", &args);
    const int rc = nvram_main(args.argc, args.argv);
    fuzz_argv_free(&args);
    if (rc < 0 || rc > 2)
        abort();
    // A usage error is found before anything is done.
    if (rc == 2 && !fake::state().calls.empty())
        abort();
    return 0;
}
