#!/bin/sh
# SPDX-License-Identifier: ISC
# A manual page passes mandoc's lint at every level, style included, and
# groff formats it without a warning.
# usage: lint.sh MANDOC GROFF PAGE
set -u
mandoc=$1 groff=$2 page=$3
status=0
lint=$("$mandoc" -Tlint -Wall "$page" 2>&1) || status=1
[ -z "$lint" ] || { echo "$lint"; status=1; }
warnings=$("$groff" -man -t -ww -z "$page" 2>&1) || status=1
[ -z "$warnings" ] || { echo "$warnings"; status=1; }
[ "$status" = 0 ] && echo "lint: $page is clean"
exit "$status"
