#!/bin/sh
# SPDX-License-Identifier: ISC
# Every source file of the tree names its license in an SPDX line near its
# top, so a file copied into another tree carries its terms with it. Data,
# patches of outside sources and formats without comments are left out.
# spdx_lines.sh SOURCE_DIR
set -u
cd "$1" || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git work tree: nothing to check"; exit 0; }
status=0
for f in $(git ls-files); do
  case $f in
    fuzz/corpus/* | *.json | *.patch | *.svg | *.md | LICENSE | .gitignore | \
    platform/confstore/defaults.txt | tools/board/packages/musl-gcc.driver) continue ;;
  esac
  [ -f "$f" ] || continue
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: ISC' || { echo "no SPDX line: $f" >&2; status=1; }
done
exit $status
