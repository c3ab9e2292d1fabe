// SPDX-License-Identifier: ISC
// Runs `true` through _evalvfork and ends with 0 exactly when _evalvfork
// reports -1; process_test runs it under DENY_FORK_EXEC.
#include <fwsys/fwcommon.h>

int main()
{
    const char *const argv[] = {"true", nullptr};
    return _evalvfork(argv, nullptr, 0) == -1 ? 0 : 1;
}
