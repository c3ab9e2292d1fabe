/* SPDX-License-Identifier: ISC */
/* Checks of the programs built against an installed root: each failed one
 * is reported, and the program ends with 1 when any failed. */
#ifndef EXPECT_H
#define EXPECT_H

#include <stdio.h>

static int failures;

static inline void expect(const char *what, int ok)
{
    if (!ok) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

static inline void expect_eq(const char *what, int got, int want)
{
    if (got != want)
        fprintf(stderr, "%s: got %d, want %d\n", what, got, want);
    expect(what, got == want);
}

#endif
