/* SPDX-License-Identifier: ISC */
/* Writing the service plug-in /lib/services.so that liblauncher calls.
 *
 * A service "x" is the set of functions the plug-in exports, unmangled,
 * under the names start_x, stop_x, restart_x, x_main, startadv_x and
 * stopadv_x; any of them may be missing. liblauncher finds each with dlsym
 * and calls it through a pointer of the type below, so an entry must be
 * defined with exactly that type. Declaring it with the type first lets the
 * compiler check the definition:
 *
 *     #include <fwsys/launcher_plugin.h>
 *
 *     LAUNCHER_ENTRY launcher_entry_fn start_x;
 *     void start_x(void) { ... }
 *
 * An entry-point name has at most LAUNCHER_ENTRY_NAME_MAX characters. */
#ifndef LAUNCHER_PLUGIN_H
#define LAUNCHER_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Where liblauncher opens the plug-in (dlopen, RTLD_LAZY); fixed. */
#define LAUNCHER_PLUGIN_PATH "/lib/services.so"

/* Longest entry-point name looked up: a longer one is cut to this length. */
#define LAUNCHER_ENTRY_NAME_MAX 63

/* Exports an entry from a plug-in built with hidden symbols
 * (-fvisibility=hidden); harmless otherwise. */
#if defined(__GNUC__)
#define LAUNCHER_ENTRY __attribute__((visibility("default")))
#else
#define LAUNCHER_ENTRY
#endif

/* start_x, stop_x, restart_x: called with no argument by start_service,
 * stop_service, restart_service and their _fork variants. */
typedef void launcher_entry_fn(void);

/* start_x again, as start_service_paramstr and start_service_paramint call
 * it: one symbol with three callers' types. A service whose start entry is
 * reached through one of these is defined with that type, and its callers
 * use only the matching launcher function. */
typedef void launcher_start_str_fn(const char *param);
typedef void launcher_start_int_fn(int param);

/* x_main: called by start_main with the caller's argc and argv. */
typedef void launcher_main_fn(int argc, char **argv);

/* startadv_x, stopadv_x: called by start_advservice and stop_advservice with
 * their arg; the result is returned to the caller or, in a child, becomes
 * its exit status (0 to 255). */
typedef int launcher_adv_fn(int arg);

#ifdef __cplusplus
}
#endif

#endif
