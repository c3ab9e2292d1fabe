/* SPDX-License-Identifier: ISC */
/* libconfstore: the configuration store, named text values shared by all
 * processes of the firmware.
 *
 * A value set in a process is what that process reads next. Other
 * processes see it only after nvram_commit, which makes every value set so
 * far permanent and visible to every process when it returns: uncommitted
 * values are private to the process that set them (and to children it
 * forks afterwards) and are lost when it exits without committing. Until it
 * commits, a process reads its own value of a variable it set or unset even
 * when another process has committed that variable meanwhile. Values hold
 * any byte but NUL. Calls come from single-threaded processes. */
#ifndef CONFSTORE_H
#define CONFSTORE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden symbols; these are its interface. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* The variable's text, or null when it is unset. The text stays valid until
 * this process's next nvram_set, nvram_seti, nvram_unset or nvram_restore. */
const char *nvram_get(const char *name);

/* The variable's value read as a decimal signed integer (atoi); 0 when
 * unset. */
int nvram_geti(const char *name);

/* Non-zero when the variable is set and equals value exactly; 0 otherwise,
 * always 0 for a null value. */
int nvram_match(const char *name, const char *value);

/* Sets the variable to a copy of value. Returns 0, or -1 for a bad name
 * (empty, or holding '=') or when the process runs out of memory. */
int nvram_set(const char *name, const char *value);

/* Sets the variable to the decimal text of value. */
int nvram_seti(const char *name, int value);

/* Removes the variable. Returns 0 (also when it was not set), or -1 for a
 * bad name or when the process runs out of memory. */
int nvram_unset(const char *name);

/* Makes every value set or unset so far permanent and visible to every
 * process: under the writers' lock it reads the store as committed now and
 * applies this process's own changes to it, so variables that other
 * processes committed meanwhile are kept. Returns 0, or -1 when the store
 * cannot be read (see nvram_status) or written, or the values do not fit
 * the store's capacity (ENOSPC, also the file system's when it is full);
 * the store on disk is then unchanged (EIO
 * from flushing the directory: the new store is in place but may not
 * outlive a power loss) and the changes stay pending. With no change
 * pending it writes nothing and returns as nvram_status. */
int nvram_commit(void);

/* Replaces the whole store with the factory defaults and drops this
 * process's uncommitted changes; no copy of the old store is kept. It needs
 * no free space: the old copies go first, and when no new store file can be
 * written then, every reader reads the defaults image. A power loss leaves
 * the old store or the defaults. Returns 0 once the defaults are what every
 * reader reads, or -1 (EBADMSG when the defaults image is damaged, the store
 * unchanged; else the store as it was, or without its last good copy). */
int nvram_restore(void);

/* Calls fn for each variable, in name order, with this process's view; fn
 * must not set, unset, commit or restore. Returns 0, or -1 when the store
 * cannot be read. */
int nvram_foreach(void (*fn)(const char *name, const char *value, void *arg), void *arg);

/* 0 when the store could be read: its current copy, else the last good copy
 * kept beside it, else the factory defaults (none exists yet, or none
 * checks). -1 when it cannot be read (the reason is in errno: EBADMSG when
 * no copy checks and the defaults image is damaged too). Other calls then
 * behave as for an empty store and nvram_commit refuses to write. */
int nvram_status(void);

/* When reading the store set aside a damaged copy of it for the last good
 * one or the defaults: the report that went to syslog (one line, no
 * newline), the first time it is asked; null otherwise. It reads the store
 * when it has changed. For a program that tells its user too. */
const char *nvram_damage(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif
