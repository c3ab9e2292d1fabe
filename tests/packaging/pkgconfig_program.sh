#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds SOURCE as C against the installed root ROOT through the pkg-config
# file of MODULE only, as a cross build does (PKG_CONFIG_SYSROOT_DIR and
# PKG_CONFIG_LIBDIR), with the commands docs/building.md gives (CC the
# compiler with the test's warnings, SOURCE as prog.c), and runs it.
# usage: pkgconfig_program.sh ROOT LIBDIR MODULE SOURCE C_COMPILER [C_FLAGS]
set -eu
ROOT=$1 libdir=$1/usr/$2 module=$3 source=$4
work=$ROOT/../$module-program
CC="$5 -std=c99 -Wall -Wextra -Werror -pedantic ${6-} -I${source%/*} -Wl,-rpath,$libdir"
rm -rf "$work" && mkdir -p "$work" && cp "$source" "$work/prog.c" && cd "$work"

export PKG_CONFIG_SYSROOT_DIR=$ROOT PKG_CONFIG_LIBDIR=$ROOT/usr/lib/pkgconfig
echo "pkg-config $module: $(pkg-config --cflags --libs $module)"
# shellcheck disable=SC2046,SC2086 # the compiler's and pkg-config's words
$CC prog.c $(pkg-config --cflags --libs $module) -o prog
./prog
echo "pkgconfig_program: $module built and run"
