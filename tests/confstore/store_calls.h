/* SPDX-License-Identifier: ISC */
/* The system calls by which the store reaches the disk, as the library
 * makes them: store_calls.c defines fsync, fdatasync, rename, unlink, mkdir
 * and write in the test program, where the library's calls reach them first;
 * each records its call while recording is on and then makes the real one. */
#ifndef STORE_CALLS_H
#define STORE_CALLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Clears the record and starts recording. */
void store_calls_start(void);
void store_calls_stop(void);
/* The calls in order: "mkdir PATH" (one that made it), "write PATH" (once
 * for a run of writes to one file), "fsync PATH" (fdatasync too), "rename
 * FROM TO", "unlink PATH" (also one that found nothing). Paths of
 * descriptors are those the kernel gives for them. */
int store_calls_count(void);
/* Makes every later fsync of path fail with error (0: none fails), after
 * the real call. */
void store_calls_fail_fsync(const char *path, int error);
const char *store_calls_get(int i);

#ifdef __cplusplus
}
#endif

#endif
