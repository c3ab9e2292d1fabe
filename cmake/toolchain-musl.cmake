# SPDX-License-Identifier: ISC
# 32-bit big-endian MIPS against musl, the firmware's C library (a 64-bit
# time_t): by default Debian's mips-linux-gnu compiler behind the wrapper
# that `tools/board/build-packages musl` builds with musl (once per
# machine, cached; root the first time), before the build is configured:
# configuring only looks it up. Another musl toolchain is given as to
# cmake/toolchain-mips.cmake. musl has no C++ runtime: C++ compiles from C
# headers only and links as C.
set(FW_LIBC musl)
if(NOT DEFINED CACHE{FW_CROSS_PREFIX} AND NOT DEFINED FW_CROSS_PREFIX)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/board/build-packages --built musl
                  OUTPUT_VARIABLE staged RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT staged MATCHES "(^|\n)musl ([^\n]+)")
    message(FATAL_ERROR "No musl toolchain: build it first with tools/board/build-packages musl, "
                        "or give another with -DFW_CROSS_PREFIX")
  endif()
  set(FW_CROSS_PREFIX "${CMAKE_MATCH_2}/bin/mips-linux-musl-" CACHE STRING
      "Cross toolchain's program prefix, with its directory when not in PATH (PREFIXgcc, PREFIXg++)")
  set(FW_CROSS_SYSROOT "${CMAKE_MATCH_2}" CACHE PATH
      "Target root of the toolchain's C library: where libraries are looked for, and qemu-user's loader prefix")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mips.cmake)
