#!/bin/sh
# SPDX-License-Identifier: ISC
# A manual page passes mandoc's lint at every level, style included, and
# groff formats it without a warning, for print and for the terminal as man
# shows it (-Tutf8 at its width: a table's line that cannot be adjusted
# shows only there).
# usage: lint.sh MANDOC GROFF PAGE
set -u
mandoc=$1 groff=$2 page=$3
status=0
lint=$("$mandoc" -Tlint -Wall "$page" 2>&1) || status=1
[ -z "$lint" ] || { echo "$lint"; status=1; }
for device in ps utf8; do
  warnings=$("$groff" -man -t -T"$device" -ww -z "$page" 2>&1) || status=1
  [ -z "$warnings" ] || { echo "groff -T$device: $warnings"; status=1; }
done
[ "$status" = 0 ] && echo "lint: $page is clean"
exit "$status"
