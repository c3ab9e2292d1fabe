# SPDX-License-Identifier: ISC
# A GNU cross toolchain for Linux. The defaults are Debian's mips-linux-gnu
# (32-bit big-endian MIPS, the emulated board's); any other GNU toolchain (a
# vendor's SDK, another target such as mipsel-linux-gnu) is given with
#   -DFW_CROSS_PREFIX=/opt/sdk/bin/mipsel-linux-musl- -DFW_CROSS_SYSROOT=/opt/sdk/sysroot
# and, when its compiler must be told its sysroot, -DCMAKE_SYSROOT=... too.
# The target processor is the one the compiler names (gcc -dumpmachine).
set(FW_CROSS_PREFIX "mips-linux-gnu-" CACHE STRING
    "Cross toolchain's program prefix, with its directory when not in PATH (PREFIXgcc, PREFIXg++)")

set(CMAKE_C_COMPILER ${FW_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${FW_CROSS_PREFIX}g++)
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
                OUTPUT_VARIABLE fw_cross_triple OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fw_status)
if(NOT fw_status EQUAL 0 OR fw_cross_triple STREQUAL "")
  message(FATAL_ERROR "${CMAKE_C_COMPILER} -dumpmachine failed: is FW_CROSS_PREFIX (${FW_CROSS_PREFIX}) right?")
endif()

# Without a sysroot built into the compiler (Debian's cross compilers have
# none), the target's C library is where Debian puts it, /usr/TRIPLE.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-sysroot
                OUTPUT_VARIABLE fw_sysroot OUTPUT_STRIP_TRAILING_WHITESPACE)
if(fw_sysroot STREQUAL "" OR fw_sysroot STREQUAL "/")
  set(fw_sysroot /usr/${fw_cross_triple})
endif()
set(FW_CROSS_SYSROOT "${fw_sysroot}" CACHE PATH
    "Target root of the toolchain's C library: where libraries are looked for, and qemu-user's loader prefix")
# try_compile projects read this file again: they get the same values.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FW_CROSS_PREFIX FW_CROSS_SYSROOT)

set(FW_CROSS_TRIPLE ${fw_cross_triple})
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${fw_cross_triple}")
set(CMAKE_SYSROOT_LINK "")
# A program built against an installed firmware root adds that root with
# -DCMAKE_FIND_ROOT_PATH=ROOT.
list(APPEND CMAKE_FIND_ROOT_PATH ${FW_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Binaries run through binfmt_misc and qemu-user; qemu finds the target's
# loader and C library here.
set(FW_QEMU_LD_PREFIX ${FW_CROSS_SYSROOT})
