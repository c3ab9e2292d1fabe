/* SPDX-License-Identifier: ISC */
/* liblauncher: start, stop and restart the services of the plug-in
 * /lib/services.so.
 *
 * A service "x" is a set of entry points in the plug-in: start_x, stop_x,
 * restart_x, x_main, startadv_x and stopadv_x. Every function opens the
 * plug-in itself when it is not open; init_service only opens it early.
 * Entry-point names longer than 63 characters are cut to 63. */
#ifndef LAUNCHER_H
#define LAUNCHER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden symbols; these are its interface. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* The plug-in handle, opening the plug-in if it is not open; null when it
 * cannot be opened. */
void *load_service(void);

/* Opens the plug-in if needed: 0 when it is open, -1 when it cannot be. */
int init_service(void);

/* Closes the plug-in if it is open. */
void release_service(void);

/* Call an entry in the calling process: 0 when it was called and has
 * returned, -1 when the plug-in or the entry is missing. */
int start_service(const char *name);
int start_service_paramstr(const char *name, const char *param);
int start_service_paramint(const char *name, int param);
int start_main(const char *name, int argc, char **argv);
int stop_service(const char *name);
/* restart_<name>, or else stop_<name> then start_<name>. */
int restart_service(const char *name);

/* Call an entry in a child made with fork; the caller does not open the
 * plug-in, the child does if the caller has not. With wait_flag non-zero the
 * result is the child's raw wait status (exit status 0: the entry ran; 255:
 * plug-in or entry missing), 0 if the wait fails; else 0 at once. A failed
 * fork ends the caller with status 1. */
int start_service_fork(const char *name, int wait_flag);
int stop_service_fork(const char *name, int wait_flag);
int restart_service_fork(const char *name, int wait_flag);

/* Call startadv_<name>/stopadv_<name> with arg. mode 1: in a child made with
 * fork; 2: with vfork; any other value: in the calling process, returning
 * the entry's result (-1 when it is missing). In a child the entry's result
 * becomes its exit status; with wait_flag non-zero the raw wait status is
 * returned (-1 if the wait fails), else 0. -1 when the plug-in cannot be
 * opened (no child is made). A failed fork ends the caller of
 * start_advservice with status 255; stop_advservice returns -1. */
int start_advservice(const char *name, int arg, int mode, int wait_flag);
int stop_advservice(const char *name, int arg, int mode, int wait_flag);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif
