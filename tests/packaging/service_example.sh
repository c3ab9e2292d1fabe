#!/bin/sh
# SPDX-License-Identifier: ISC
# Installs the components runtime and dev of the build BUILD_DIR into a
# root of their own, builds examples/service-plugin against it through
# find_package(fwsys) (with the given CMake arguments: a cross build's
# toolchain), puts its plug-in at /lib/services.so (a private view of /lib in
# the sandbox) and runs its program, which must say what each entry did.
# usage: service_example.sh BUILD_DIR SOURCE_DIR OUT_DIR [CMAKE_ARG...]
set -eu
build=$1 source=$2 out=$3
shift 3

rm -rf "$out"
for component in runtime dev; do
  DESTDIR=$out/root cmake --install "$build" --prefix /usr --component "$component" >/dev/null
done
cmake -S "$source" -B "$out/build" -DCMAKE_FIND_ROOT_PATH="$out/root" -DCMAKE_PREFIX_PATH="$out/root/usr" \
      "$@" >/dev/null
cmake --build "$out/build"
cp "$out/build/hello.so" /lib/services.so

"$out/build/hello-launch" one two > "$out/output"
cat > "$out/expected" <<'END'
hello: started
hello: main with the arguments one two
hello: advanced start with 4
startadv_hello returned 8
hello: advanced start with 5
its child ended with 10
hello: stopped
hello: stopped
hello: started
stop_service("hello") returned 0, restart_service("hello") 0
END
diff -u "$out/expected" "$out/output"
echo "service_example: the example plug-in built against runtime and dev, and run through liblauncher"
