/* SPDX-License-Identifier: ISC */
// The interactive console: short commands, read from standard input, that
// drive the world and the firmware of the running router.
#pragma once

// Reads and runs commands until "quit" or the end of the input. Returns 0
// when every command succeeded, 1 otherwise (so a script can check itself).
int run_console();
