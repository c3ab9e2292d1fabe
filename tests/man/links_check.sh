#!/bin/sh
# SPDX-License-Identifier: ISC
# Every function a library exports (the global names of its version script)
# has a manual under its own name in the installed root: a link in man3 to
# the library's page, which mandoc lints clean and renders under the
# library's title.
# usage: links_check.sh MANDOC MAN_DIR LIBRARY:VERSION_SCRIPT...
set -u
mandoc=$1 mandir=$2
shift 2
status=0
fail() { echo "links_check: $*" >&2; status=1; }
count=0
for pair in "$@"; do
  library=${pair%%:*} map=${pair#*:}
  title=$(echo "$library" | tr '[:lower:]' '[:upper:]')
  names=$(sed -n '/global:/,/local:/p' "$map" | sed '1d;$d' | tr ';' '\n' | tr -d ' ')
  for name in $names; do
    link=$mandir/man3/$name.3
    count=$((count + 1))
    if [ "$(readlink "$link")" != "$library.3" ]; then
      fail "man3/$name.3 is not a link to $library.3"
      continue
    fi
    lint=$("$mandoc" -Tlint -Wall "$link" 2>&1) || fail "man3/$name.3: $lint"
    "$mandoc" -Tascii "$link" | head -1 | grep -q "^$title(3) " ||
      fail "man3/$name.3 does not render as $title(3)"
  done
done
[ "$count" -gt 0 ] || fail "no exported name found"
[ "$status" = 0 ] && echo "links_check: $count functions each have their manual"
exit "$status"
