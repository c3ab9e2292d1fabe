/* SPDX-License-Identifier: ISC */
/* The file where the counting preload (alloc_count.c) keeps the number of
 * heap allocations of every process that loads it, named by the
 * environment variable ALLOC_COUNT_FILE. */
#ifndef ALLOC_COUNT_H
#define ALLOC_COUNT_H

#include <stdint.h>

#define ALLOC_COUNT_SLOTS 4096

struct alloc_slot {
    int32_t pid; /* 0: free */
    uint32_t allocations;
};

struct alloc_table {
    struct alloc_slot slot[ALLOC_COUNT_SLOTS];
};

#endif
