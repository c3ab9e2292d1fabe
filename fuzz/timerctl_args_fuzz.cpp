// SPDX-License-Identifier: ISC
// timerctl's command line, one argument a line; the datagram is only
// recorded by the fakes, never sent.
#include "fake_platform.h"
#include "fuzz_args.h"
#include <fwsys/timerproc_msg.h>

#include <stdio.h>
#include <stdlib.h>

int timerctl_main(int argc, char **argv);

namespace {

// The sent fields fit their places in the control word.
bool message_fits(const std::string &call)
{
    int id;
    unsigned interval, flags, param, reserved;
    if (sscanf(call.c_str(), "ipc_send_timerproc_def %d %u %u %u %u", &id, &interval, &flags, &param, &reserved) != 5)
        return false;
    return id != 0 && interval <= TIMERPROC_INTERVAL_MASK && (flags & ~TIMERPROC_FLAGS_MASK) == 0 &&
           param <= (TIMERPROC_PARAM_MASK >> TIMERPROC_PARAM_SHIFT) && reserved == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fake::reset();
    fuzz_argv args;
    fuzz_argv_make(data, size, "timerctl", &args);
    const int rc = timerctl_main(args.argc, args.argv);
    fuzz_argv_free(&args);
    const auto &calls = fake::calls();
    // Sent exactly when it says so (the fake send never fails), and then a
    // message that means what was asked; nothing at all on a usage error.
    if (rc == 0 ? calls.size() > 1 || (calls.size() == 1 && !message_fits(calls[0])) : rc != 2 || !calls.empty())
        abort();
    return 0;
}
