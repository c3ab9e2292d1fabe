#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds the programs of the consumer project against the installed root
# ROOT through find_package(fwsys), with the toolchain file of the firmware
# build when it is a cross build, and runs them; a component that the
# package lacks must fail find_package.
# usage: cmake_package.sh ROOT SOURCE_DIR BINARY_DIR [CMAKE_ARG...]
set -eu
root=$1 source=$2 binary=$3
shift 3

rm -rf "$binary" "$binary-nosuch"
cmake -S "$source" -B "$binary" -DCMAKE_FIND_ROOT_PATH="$root" -DCMAKE_PREFIX_PATH="$root/usr" "$@" >/dev/null
cmake --build "$binary"
for program in liblauncher libconfstore libfwcommon; do
  "$binary/$program"
done

# A component the package does not have fails the search.
if cmake -S "$source" -B "$binary-nosuch" -DCMAKE_FIND_ROOT_PATH="$root" -DCMAKE_PREFIX_PATH="$root/usr" \
         -DCONSUMER_COMPONENTS="launcher;nosuch" "$@" > "$binary-nosuch.log" 2>&1; then
  echo "cmake_package: find_package(fwsys COMPONENTS launcher nosuch) succeeded" >&2
  exit 1
fi
grep -q 'nosuch' "$binary-nosuch.log" || { cat "$binary-nosuch.log" >&2; exit 1; }
echo "cmake_package: every program built with find_package(fwsys) and run; COMPONENTS nosuch refused"
