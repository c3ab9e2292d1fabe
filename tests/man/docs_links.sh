#!/bin/sh
# SPDX-License-Identifier: ISC
# Every relative link of the README and of docs/ leads to a file of the
# tree, and the README links every page of docs/: a page moved or renamed
# without its links is found here rather than by a reader.
# docs_links.sh SOURCE_DIR
set -u
top=$1
status=0
fail() { echo "$*" >&2; status=1; }

for page in "$top/README.md" "$top"/docs/*.md; do
  dir=$(dirname "$page")
  # ](target) and ](target "title"); the fragment of target#fragment is not checked.
  for target in $(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//; s/ .*//; s/#.*//'); do
    case $target in
      ''|http://*|https://*|mailto:*) continue ;;
    esac
    [ -e "$dir/$target" ] || fail "${page#"$top"/}: no $target"
  done
done
for doc in "$top"/docs/*.md; do
  grep -q "](docs/$(basename "$doc"))" "$top/README.md" || fail "README.md: no link to docs/$(basename "$doc")"
done
exit $status
