#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds SOURCE as C against the installed root ROOT through the pkg-config
# file of MODULE only, as a cross build does (PKG_CONFIG_SYSROOT_DIR and
# PKG_CONFIG_LIBDIR), and runs it.
# usage: pkgconfig_program.sh ROOT LIBDIR MODULE SOURCE C_COMPILER PKG_CONFIG [C_FLAGS]
set -eu
root=$1 libdir=$1/usr/$2 module=$3 source=$4 cc=$5 pkg_config=$6 cflags=${7-}

export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$libdir/pkgconfig
flags=$("$pkg_config" --cflags --libs "$module")
echo "pkg-config $module: $flags"
program=$root/../$module-program
# shellcheck disable=SC2086 # the flags are word lists
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic $cflags "$source" $flags -Wl,-rpath,"$libdir" -o "$program"
"$program"
echo "pkgconfig_program: $module built and run"
