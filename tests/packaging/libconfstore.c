// SPDX-License-Identifier: ISC
/* A C program built against an installed root (libconfstore.pc or the CMake
 * package): a value set, committed, read back and removed again. */
#include <fwsys/confstore.h>

#include <string.h>

#include "expect.h"

int main(void)
{
    const char *value;

    expect("the store can be read", nvram_status() == 0);
    expect("nvram_set", nvram_set("packaging_probe", "42") == 0);
    expect("nvram_commit", nvram_commit() == 0);
    value = nvram_get("packaging_probe");
    expect("nvram_get reads the value back", value != NULL && strcmp(value, "42") == 0);
    expect("nvram_geti", nvram_geti("packaging_probe") == 42);
    expect("nvram_match", nvram_match("packaging_probe", "42") != 0);
    expect("nvram_unset", nvram_unset("packaging_probe") == 0 && nvram_commit() == 0);
    expect("the value is gone", nvram_get("packaging_probe") == NULL);
    return failures == 0 ? 0 : 1;
}
