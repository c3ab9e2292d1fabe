# SPDX-License-Identifier: ISC
# Fails when an ELF file needs the C++ runtime (libstdc++ or libgcc_s).
# Usage: cmake -DREADELF=readelf -DFILE=path -P check_no_cxx_runtime.cmake
execute_process(COMMAND ${READELF} -d ${FILE} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${FILE}")
endif()
string(REGEX MATCHALL "NEEDED[^\n]*" needed "${dyn}")
foreach(line IN LISTS needed)
  if(line MATCHES "libstdc\\+\\+|libgcc_s")
    message(FATAL_ERROR "${FILE} needs the C++ runtime: ${line}")
  endif()
endforeach()
message(STATUS "${FILE}: ${needed}")
