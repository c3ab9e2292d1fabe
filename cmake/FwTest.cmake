# SPDX-License-Identifier: ISC
# Every test runs inside the sandbox: the programs under test set the clock,
# signal process 1 and kill processes, which must never reach the machine.
if(CMAKE_CROSSCOMPILING)
  if(NOT FW_HOST_TOOLS)
    message(FATAL_ERROR "A cross build runs its tests in the host build's sandbox: set FW_HOST_TOOLS")
  endif()
  set(FW_SANDBOX "${FW_HOST_TOOLS}/sandbox/sandbox")
else()
  set(FW_SANDBOX $<TARGET_FILE:sandbox>)
endif()

# GoogleTest as installed for the build's processor (Debian's libgtest-dev
# on the build machine); a cross build finds none in the target's root and
# builds it from its sources (Debian's googletest), so that it exists for
# the target too.
set(FW_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built when no GoogleTest for the target is installed")
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${FW_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# fw_add_test(NAME name COMMAND cmd... [SANDBOX args...])
function(fw_add_test)
  cmake_parse_arguments(T "" "NAME" "COMMAND;SANDBOX" ${ARGN})
  add_test(NAME ${T_NAME} COMMAND ${FW_SANDBOX} ${T_SANDBOX} -- ${T_COMMAND})
  set(env "")
  if(FW_QEMU_LD_PREFIX)
    list(APPEND env "QEMU_LD_PREFIX=${FW_QEMU_LD_PREFIX}")
  endif()
  if(FW_SANITIZE)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  if(env)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()

# A GoogleTest program from the listed sources, run in the sandbox.
# fw_gtest(name SOURCES ... [LIBS ...] [SANDBOX ...])
function(fw_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;SANDBOX" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} fw_test_support fw_warnings GTest::gtest_main)
  target_compile_features(${name} PRIVATE cxx_std_20)
  fw_add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}> SANDBOX ${T_SANDBOX})
endfunction()

# A test that the deliverable runs without the C++ runtime. Sanitizer builds
# link their own runtimes, so the check belongs to the plain builds.
find_program(FW_READELF NAMES readelf REQUIRED)
function(fw_check_no_cxx_runtime target)
  if(FW_SANITIZE)
    return()
  endif()
  add_test(NAME no_cxx_runtime_${target}
           COMMAND ${CMAKE_COMMAND} -DREADELF=${FW_READELF} -DFILE=$<TARGET_FILE:${target}>
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_no_cxx_runtime.cmake)
endfunction()
