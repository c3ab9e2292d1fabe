// SPDX-License-Identifier: ISC
#include "os.h"

#include <stdio.h>

int os_setitimer(const itimerval *value)
{
    return setitimer(ITIMER_REAL, value, nullptr);
}

int os_write_stderr(const char *text)
{
    // The fixed format keeps any percent sign in text literal.
    return fprintf(stderr, "%s", text);
}
