/* SPDX-License-Identifier: ISC */
// The board held at a kernel function through qemu's gdb stub (the GDB
// remote protocol on a unix socket), so that the power can be cut at that
// very instruction.
#pragma once

#include <stdint.h>

#include <string>

// Connects to the stub at path, retrying while qemu starts; -1 after
// seconds.
int gdb_connect(const std::string &path, double seconds);

// Stops the board, sets a breakpoint at address and lets the board run on;
// -1 when the stub does not answer.
int gdb_break_at(int fd, uint32_t address);

// Whether the board has stopped at the breakpoint, waiting up to seconds.
bool gdb_stopped(int fd, double seconds);

// Lets the board run on.
int gdb_continue(int fd);

// Lets the board run on from the breakpoint at address, which stays.
int gdb_pass(int fd, uint32_t address);

void gdb_close(int fd);

// The address of a function of the kernel file (nm's output); 0 when it
// has none of that name.
uint32_t kernel_symbol(const std::string &kernel, const std::string &name);
