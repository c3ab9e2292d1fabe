# SPDX-License-Identifier: ISC
# The warnings every target of the project is built with. They are errors
# under FW_WERROR, which the presets turn on: a build by other means with a
# newer compiler is not stopped by a warning it adds.
option(FW_WERROR "Make the compiler's warnings errors" OFF)
set(FW_WARNING_FLAGS -Wall -Wextra)
if(FW_WERROR)
  list(APPEND FW_WARNING_FLAGS -Werror)
endif()
add_library(fw_warnings INTERFACE)
target_compile_options(fw_warnings INTERFACE ${FW_WARNING_FLAGS})

# Flags every firmware program and library is built with. The deliverables
# must run without the C++ runtime, so they are linked by the C driver: any
# accidental use of libstdc++ then fails at link time instead of on the board.
add_library(fw_flags INTERFACE)
target_compile_features(fw_flags INTERFACE cxx_std_20)
target_link_libraries(fw_flags INTERFACE fw_warnings)
target_compile_options(fw_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics -Wmissing-declarations>
  $<$<COMPILE_LANGUAGE:C>:-Wmissing-prototypes>)
target_link_options(fw_flags INTERFACE -Wl,--as-needed)

# Hardening, in every build: the stack protector (the C library's
# __stack_chk_fail), and relocations done before the program starts and then
# read-only (RELRO, BIND_NOW), which build-image refuses a firmware file
# without. glibc's checked string and memory calls (_FORTIFY_SOURCE) need the
# optimiser, and the sanitizers check those calls themselves; musl has none.
target_compile_options(fw_flags INTERFACE -fstack-protector-strong)
# 64-bit file offsets everywhere: 32-bit glibc's readdir otherwise fails with
# EOVERFLOW on a file system whose directory offsets are 64-bit hashes (ext4,
# as qemu-user passes them through to the mips tests). musl has no other.
target_compile_definitions(fw_flags INTERFACE _FILE_OFFSET_BITS=64)
target_link_options(fw_flags INTERFACE -Wl,-z,relro -Wl,-z,now)
# RELRO ends the read-only part on a page of the largest size the processor
# allows, 64 KiB on MIPS: some 60 KiB of zeros in every file of a root that
# lives in RAM. The board's kernel has 4 KiB pages (kernel.config).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^mips")
  target_link_options(fw_flags INTERFACE -Wl,-z,max-page-size=4096)
endif()
if(NOT FW_LIBC STREQUAL "musl" AND NOT FW_SANITIZE AND NOT FW_FUZZ)
  target_compile_definitions(fw_flags INTERFACE $<$<CONFIG:Release,MinSizeRel,RelWithDebInfo>:_FORTIFY_SOURCE=2>)
endif()

# Installed programs and libraries find the firmware's libraries relative to
# themselves, so a firmware root laid out under DESTDIR runs as it is. A root
# whose loader finds them in its own directories (/usr/lib on the router, or
# a distribution's build that strips run paths) is installed without.
option(FW_INSTALL_RUNPATH "Installed programs and libraries carry an $ORIGIN run path (RUNPATH)" ON)
if(NOT FW_INSTALL_RUNPATH)
  set(CMAKE_SKIP_INSTALL_RPATH ON)
endif()
file(RELATIVE_PATH fw_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")

function(fw_deliverable target)
  target_link_libraries(${target} PRIVATE fw_flags)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${fw_bin_to_lib}")
  else()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

# A shared library with C linkage: only the names in its version script are
# exported, and it carries a SONAME.
function(fw_shared_library target version_script)
  fw_deliverable(${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${version_script})
  target_link_options(${target} PRIVATE -Wl,--version-script=${version_script} -Wl,--no-undefined)
endfunction()
