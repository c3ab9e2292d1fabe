/* SPDX-License-Identifier: ISC */
// The PPP account for pppd: user name and password go into its secrets
// files, readable by root only, so the password never appears on a command
// line that another process could read.
#pragma once

#include <stddef.h>

// Quotes text as one word of a pppd secrets file into out (size bytes):
// enclosed in double quotes, with '"' and '\' escaped by a backslash.
// Returns -1 when text holds a control byte (a secrets file cannot carry a
// line break) or does not fit; out then holds nothing useful.
int ppp_quote(const char *text, char *out, size_t size);

// Replaces pap-secrets and chap-secrets in dir (made 0700 when missing;
// refused with EPERM unless it is a directory of this user that others
// cannot write) with one entry for user and password, atomically and with
// mode 0600. 0, or -1 with errno: EINVAL for an account that cannot be
// written as it is (see ppp_quote) and for a password that begins with
// "@/", which pppd would read as a file name.
int ppp_write_secrets(const char *dir, const char *user, const char *password);
