# 32-bit big-endian MIPS. The defaults are Debian's mips-linux-gnu cross
# toolchain; another one (a vendor's SDK, a musl toolchain) is given with
#   -DFW_CROSS_PREFIX=/opt/sdk/bin/mips-linux-musl- -DFW_CROSS_SYSROOT=/opt/sdk/sysroot
# and, when its compiler must be told its sysroot, -DCMAKE_SYSROOT=... too.
set(FW_CROSS_PREFIX "mips-linux-gnu-" CACHE STRING
    "Cross toolchain's program prefix, with its directory when not in PATH (PREFIXgcc, PREFIXg++)")
set(FW_CROSS_SYSROOT "/usr/mips-linux-gnu" CACHE PATH
    "Target root of the toolchain's C library: where libraries are looked for, and qemu-user's loader prefix")
# try_compile projects read this file again: they get the same values.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FW_CROSS_PREFIX FW_CROSS_SYSROOT)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER ${FW_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${FW_CROSS_PREFIX}g++)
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
