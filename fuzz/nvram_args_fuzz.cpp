// SPDX-License-Identifier: ISC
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

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_staged_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fake::reset();
    fuzz_staged_clear();
    fake::state().nvram = {{"lan_ipaddr", "192.0.2.254"}, {"wl0_ssid", "Home\nAP\\"}};
    fuzz_argv args;
    fuzz_argv_make(data, size, "nvram", &args);
    const int rc = nvram_main(args.argc, args.argv);
    fuzz_argv_free(&args);
    if (rc < 0 || rc > 2)
        abort();
    // A usage error is found before anything is done.
    if (rc == 2 && !fake::calls().empty())
        abort();
    return 0;
}
