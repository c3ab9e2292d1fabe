#!/bin/sh
# SPDX-License-Identifier: ISC
# Makes FILE, a staged-changes file owned by another user, for the nvram
# tests: outside the sandbox, where root may give a file away. Run as
# another user, the file stays this user's and the tests use one of the
# machine's own files instead.
set -eu
rm -f "$1"
printf 'set\000evil=1\000' >"$1"
if [ "$(id -u)" = 0 ]; then
  chown 1:1 "$1"
fi
