#!/bin/sh
# Installs the launcher component of a build into a fresh root, checks the
# layout, builds c_api_program.c as C against the installed header and
# pkg-config file only, and runs it.
# usage: c_api_check.sh BUILD_DIR SOURCE C_COMPILER PKG_CONFIG [C_FLAGS]
set -eu
build=$1 source=$2 cc=$3 pkg_config=$4 cflags=${5-}

root=$(mktemp -d /tmp/launcher-root.XXXXXX)
DESTDIR=$root cmake --install "$build" --prefix /usr --component launcher >/dev/null

lib=$root/usr/lib
fail() { echo "c_api_check: $*" >&2; exit 1; }
[ "$(readlink "$lib/liblauncher.so")" = liblauncher.so.1 ] || fail "no development link liblauncher.so"
[ "$(readlink "$lib/liblauncher.so.1")" = liblauncher.so.1.0 ] || fail "no SONAME link liblauncher.so.1"
[ -f "$lib/liblauncher.so.1.0" ] || fail "no library"
[ -f "$root/usr/include/launcher.h" ] || fail "no header"
[ -f "$lib/pkgconfig/liblauncher.pc" ] || fail "no pkg-config file"

export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$lib/pkgconfig
flags=$("$pkg_config" --cflags --libs liblauncher)
echo "pkg-config: $flags"
# shellcheck disable=SC2086 # the flags are word lists
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic $cflags "$source" $flags \
    -Wl,-rpath,"$lib" -o "$root/c_api_program"
"$root/c_api_program"
echo "c_api_check: every function called from C"
