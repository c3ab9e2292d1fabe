#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds the firmware again with FW_INSTALL_RUNPATH off (without tests, with
# the CMake arguments given, a cross build's included), installs its runtime
# root and checks that no program or library in it carries a run path,
# while the build's own installed root DEFAULT_ROOT does (so that readelf
# is seen to find one).
# usage: no_runpath_root.sh SOURCE_DIR BINARY_DIR READELF DEFAULT_ROOT [CMAKE_ARG...]
set -eu
source=$1 binary=$2 readelf=$3 default_root=$4
shift 4

runpath() { "$readelf" -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\1 \2/p'; }

status=0
fail() { echo "no_runpath_root: $*" >&2; status=1; }
case $(runpath "$default_root/usr/sbin/timerd") in
  "RUNPATH \$ORIGIN/"*) ;;
  *) fail "the default root's timerd has no \$ORIGIN RUNPATH: $(runpath "$default_root/usr/sbin/timerd")" ;;
esac

rm -rf "$binary"
cmake -S "$source" -B "$binary/build" -DFW_TESTS=OFF -DFW_INSTALL_RUNPATH=OFF "$@" >/dev/null
cmake --build "$binary/build" >/dev/null
DESTDIR=$binary/root cmake --install "$binary/build" --prefix /usr --component runtime >/dev/null

checked=0
for f in $(cd "$binary/root" && find . -type f | sed 's|^\./||'); do
  "$readelf" -h "$binary/root/$f" >/dev/null 2>&1 || continue
  checked=$((checked + 1))
  found=$(runpath "$binary/root/$f")
  [ -z "$found" ] || fail "$f has $found"
done
[ "$checked" -ge 6 ] || fail "only $checked ELF files in the root"
[ "$status" = 0 ] && echo "no_runpath_root: none of the $checked programs and libraries has a run path"
exit "$status"
