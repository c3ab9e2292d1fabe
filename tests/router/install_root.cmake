# SPDX-License-Identifier: ISC
# Lays out a fresh firmware root in ROOT from the build BUILD, the way the
# firmware is installed: cmake --install with DESTDIR and the prefix /usr.
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${ROOT} failed: ${rc}")
endif()
