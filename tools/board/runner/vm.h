/* SPDX-License-Identifier: ISC */
// The emulated board as the runner sees it: a qemu-system-mips process with
// the console (first serial port) on a pipe, and copied to console.log in
// the work directory, and the syslog (second serial port, fed by logread -f
// on the board) in a file.
#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

struct vm_config {
    std::string kernel;
    std::string initrd;
    std::string flash;     // 4 MiB NOR image; the store's partition is in it
    std::string work_dir;  // where the console log and the syslog stream go
    std::string gdb;       // when set: the socket where qemu's gdb stub listens
    std::string world_args; // for the board's world, after the kernel's command line
};

// Starts the board; -1 when qemu cannot be started.
int vm_start(const vm_config &config);

// Cuts the power: SIGKILL to qemu, then reaps it.
void vm_kill();

bool vm_running();

// Reads what the board printed within timeout seconds and hands each whole
// line to the console or syslog handler.
void vm_pump(double timeout);

void vm_on_console_line(std::function<void(const std::string &)> fn);
void vm_on_syslog_line(std::function<void(const std::string &)> fn);

// Stops or resumes reading the console: unread, it fills up and the
// board's writers to it are stuck as behind a stopped terminal.
void vm_console_reading(bool on);

// Types text on the console.
void vm_type(const std::string &text);
