# SPDX-License-Identifier: ISC
# Fails unless the shared library FILE defines exactly the global names that
# the version script MAP lists: callers link by these names, and nothing
# else of the library may leak into their symbol space.
# Usage: cmake -DREADELF=readelf -DFILE=lib.so -DMAP=lib.map -P check_exports.cmake
execute_process(COMMAND ${READELF} --dyn-syms -W ${FILE} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${FILE}")
endif()
set(defined "")
string(REPLACE "\n" ";" lines "${syms}")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +(FUNC|OBJECT|IFUNC) +(GLOBAL|WEAK) +[A-Z]+ +([0-9]+) +([^ @]+)")
    list(APPEND defined ${CMAKE_MATCH_4})
  endif()
endforeach()
file(READ ${MAP} map)
string(REGEX MATCH "global:([^}]*)local:" global "${map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" listed "${CMAKE_MATCH_1}")
list(SORT defined)
list(SORT listed)
if(NOT defined STREQUAL listed)
  message(FATAL_ERROR "${FILE} exports\n  ${defined}\nbut its version script lists\n  ${listed}")
endif()
message(STATUS "${FILE} exports ${defined}")
