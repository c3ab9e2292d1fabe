/* SPDX-License-Identifier: ISC */
// What a new child does before it runs a program of its own, or a call of
// the plug-in in its place, so that it starts as a fresh process would
// rather than with its parent's signal handling, session and descriptors:
// the init's children and the PPP daemon that the plug-in starts detached
// are set up by the same code. To be called only between fork and exec (or
// _exit).
#pragma once

// Default handling of every signal, nothing blocked, and a session of its
// own, so that no signal of its parent's terminal or group reaches it.
void child_new_session();

// Standard input from /dev/null, output on out_fd and errors on err_fd
// (each kept when -1; either closed when it is none of the three).
void child_streams(int out_fd, int err_fd);

// Closes every descriptor from lowest up, close-on-exec or not: in a child
// that will not exec, and in a program that must hand nothing it was given
// on to its children.
void close_from(int lowest);
