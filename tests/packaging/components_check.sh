#!/bin/sh
# SPDX-License-Identifier: ISC
# Installs a build component by component (runtime, dev and any other the
# build has) and as a whole. The components must split the whole install
# between them; runtime must hold what a firmware image runs and nothing for
# building, and every library its programs and libraries need from the
# build; dev a manual for each of runtime's programs and libraries. The
# whole install stays in OUT/full for the tests that build against it.
# usage: components_check.sh BUILD_DIR OUT_DIR READELF LIBDIR DEFAULTS_IMAGE [COMPONENT...]
set -eu
build=$1 out=$2 readelf=$3 libdir=usr/$4 defaults=${5#/}
shift 5
others="$*"

rm -rf "$out"
mkdir -p "$out"
for part in runtime dev $others full; do
  component="--component $part"
  [ "$part" != full ] || component=
  # shellcheck disable=SC2086 # no component for the whole install
  DESTDIR=$out/$part cmake --install "$build" --prefix /usr $component >/dev/null
  (cd "$out/$part" && find . ! -type d | sed 's|^\./||' | sort) > "$out/$part.list"
done

status=0
fail() { echo "components_check: $*" >&2; status=1; }
is_elf() { "$readelf" -h "$1" >/dev/null 2>&1; }

lists=
for part in runtime dev $others; do lists="$lists $out/$part.list"; done
# shellcheck disable=SC2086 # a word list
both=$(sort $lists | uniq -d)
[ -z "$both" ] || fail "in two components: $both"
# shellcheck disable=SC2086
sort -u $lists | diff - "$out/full.list" >&2 ||
  fail "the components together are not the whole install (< only in a component, > in none)"

for f in usr/sbin/timerd usr/sbin/wanwatch usr/sbin/buttond usr/sbin/nvram usr/bin/timerctl "$defaults"; do
  [ -f "$out/runtime/$f" ] || fail "runtime lacks $f"
done
for lib in launcher confstore fwcommon; do
  [ "$(readlink "$out/runtime/$libdir/lib$lib.so.1")" = "lib$lib.so.1.0" ] ||
    fail "runtime lacks the SONAME link lib$lib.so.1"
  [ -f "$out/runtime/$libdir/lib$lib.so.1.0" ] || fail "runtime lacks lib$lib.so.1.0"
  [ "$(readlink "$out/dev/$libdir/lib$lib.so")" = "lib$lib.so.1" ] || fail "dev lacks the link lib$lib.so"
  [ -f "$out/dev/$libdir/pkgconfig/lib$lib.pc" ] || fail "dev lacks lib$lib.pc"
done
for f in usr/include/fwsys/launcher.h usr/include/fwsys/launcher_plugin.h usr/include/fwsys/confstore.h \
         usr/include/fwsys/fwcommon.h usr/include/fwsys/timerproc_msg.h "$libdir/cmake/fwsys/fwsysConfig.cmake"; do
  [ -f "$out/dev/$f" ] || fail "dev lacks $f"
done

# A manual in dev for each program and library in runtime.
while read -r f; do
  [ ! -L "$out/runtime/$f" ] && is_elf "$out/runtime/$f" || continue
  name=${f##*/}
  case $f in
    */bin/* | */sbin/* | bin/* | sbin/*) pattern="usr/share/man/man[18]/$name.[18]" ;;
    */lib*.so.*) pattern="usr/share/man/man3/${name%%.so.*}.3" ;;
    *) continue ;;
  esac
  grep -qx "$pattern" "$out/dev.list" || fail "dev has no manual for $f"
done < "$out/runtime.list"

# Nothing for building in runtime (a plug-in is a plain file, a library's
# .so a link), nothing that runs on the board in dev.
while read -r f; do
  case $f in
    usr/include/* | */pkgconfig/* | */cmake/* | usr/share/man/*) ;;
    *.so) [ -L "$out/runtime/$f" ] || continue ;;
    *) continue ;;
  esac
  fail "runtime holds $f, which only building needs"
done < "$out/runtime.list"
while read -r f; do
  if [ ! -L "$out/dev/$f" ] && is_elf "$out/dev/$f" && [ "$f" != usr/bin/mkconfimg ]; then
    fail "dev holds $f, which runs on the board"
  fi
done < "$out/dev.list"

# A library that the build installs and a runtime file needs is in runtime.
while read -r f; do
  [ ! -L "$out/runtime/$f" ] && is_elf "$out/runtime/$f" || continue
  for needed in $("$readelf" -d "$out/runtime/$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    if [ -e "$out/full/$libdir/$needed" ] && [ ! -e "$out/runtime/$libdir/$needed" ]; then
      fail "$f needs $needed, which is not in runtime"
    fi
  done
done < "$out/runtime.list"

# The tools run from the runtime root alone.
for f in usr/sbin/nvram usr/bin/timerctl; do
  version=$("$out/runtime/$f" --version) || fail "$f --version failed"
  case $version in "${f##*/} (fwsys) "*) ;; *) fail "$f --version: $version" ;; esac
done

[ "$status" = 0 ] && echo "components_check: runtime $(wc -l < "$out/runtime.list") files, dev $(wc -l < "$out/dev.list") files"
exit "$status"
