// SPDX-License-Identifier: ISC
// Every daemon's fake, whole, and the common fake in one program: the build
// fails here when two of them define the same call again, which would keep
// a test from linking the fakes of two daemons.
#include "fw_os.h"

int main()
{
    // Takes in the common fake's calls beside the daemons' own; the fake
    // only records it.
    return static_cast<int>(os_sleep(0));
}
