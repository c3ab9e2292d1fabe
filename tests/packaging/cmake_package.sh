#!/bin/sh
# Builds the programs of the consumer project against the installed root
# ROOT through find_package(fwsys), with the toolchain file of the firmware
# build when it is a cross build, and runs them.
# usage: cmake_package.sh ROOT SOURCE_DIR BINARY_DIR [CMAKE_ARG...]
set -eu
root=$1 source=$2 binary=$3
shift 3

rm -rf "$binary"
cmake -S "$source" -B "$binary" -DCMAKE_FIND_ROOT_PATH="$root" -DCMAKE_PREFIX_PATH="$root/usr" "$@" >/dev/null
cmake --build "$binary"
for program in liblauncher libconfstore libfwcommon; do
  "$binary/$program"
done
echo "cmake_package: every program built with find_package(fwsys) and run"
