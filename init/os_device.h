/* SPDX-License-Identifier: ISC */
// What the device's board asks of the system: mounts, files, the console,
// the children that call the plug-in, the reboot. Its tests link fakes; the
// init links os_device.cpp.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// mount(2) and umount(2): 0, or -1 with errno.
int os_mount(const char *source, const char *target, const char *type, unsigned long flags, const char *data);
int os_umount(const char *target);

// True when a file system of its own is mounted on the directory path.
bool os_is_mountpoint(const char *path);

int os_mkdir(const char *path);
int os_symlink(const char *target, const char *link);
// Whether path exists, not following a last symbolic link.
bool os_lexists(const char *path);
// Whether both paths name the same directory.
bool os_same_dir(const char *a, const char *b);

// The file's text into buf, cut to size - 1 bytes and ended with a NUL; the
// bytes read, or -1.
ssize_t os_read_file(const char *path, char *buf, size_t size);

// Calls fn(name, arg) for each regular file of the directory dir, in the
// directory's order (a symbolic link is followed); 0, or -1 when dir
// cannot be read.
int os_each_file(const char *dir, void (*fn)(const char *name, void *arg), void *arg);

// Brings up the loopback interface; 0 or -1.
int os_loopback_up();

// Runs argv to its end, at most a few seconds, with its standard output
// into buf (cut like os_read_file) and its errors on os_children_output();
// its exit status, or -1 when it could not run or was killed.
int os_run_output(const char *const argv[], char *buf, size_t size);

// A child named name (its process name) that calls fn(arg) and ends with 0
// when it returned 0, else 255; with standard input from /dev/null, output
// and error on os_children_output() and no other descriptor. The pid or -1.
pid_t os_fork_call(const char *name, int (*fn)(const char *arg), const char *arg);

// argv[0] (a path) in a session of its own with tty as its controlling
// terminal and standard streams, its flow control (XON/XOFF) off; with the
// streams of process 1 when tty is null or cannot be opened. The pid or -1.
pid_t os_spawn_console(const char *const argv[], const char *tty);

// A line on process 1's standard output, the console, that never waits:
// what does not fit is dropped, and the next line that fits says how many
// lines were.
void os_console_write(const char *text);

// For the children's output and errors: the console opened anew, so that
// writes that do not fit fail rather than wait. -1 when it cannot be
// opened (the children then keep process 1's).
int os_children_output();

void os_sync();
// reboot(2); returns only when it failed.
int os_reboot(int command);
