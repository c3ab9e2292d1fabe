# SPDX-License-Identifier: ISC
# What an ELF file was built for, read from its header: its class, byte
# order and machine, as "32-bit big-endian ELF, machine 8" (8 is MIPS), or
# "not an ELF file". A library built for another processor than the
# compiler's is refused at configure time with both, rather than by the
# linker ("file in wrong format") long after.
function(fw_elf_machine file out)
  file(READ "${file}" header LIMIT 20 HEX)
  if(NOT header MATCHES "^7f454c46(0[12])(0[12])[0-9a-f]*$")
    set(${out} "not an ELF file" PARENT_SCOPE)
    return()
  endif()
  set(class 32)
  if(CMAKE_MATCH_1 STREQUAL "02")
    set(class 64)
  endif()
  # e_machine, the header's bytes 18 and 19, in the file's byte order.
  string(SUBSTRING "${header}" 36 2 first)
  string(SUBSTRING "${header}" 38 2 second)
  if(CMAKE_MATCH_2 STREQUAL "01")
    set(order little-endian)
    math(EXPR machine "0x${second}${first}")
  else()
    set(order big-endian)
    math(EXPR machine "0x${first}${second}")
  endif()
  set(${out} "${class}-bit ${order} ELF, machine ${machine}" PARENT_SCOPE)
endfunction()

# What the C compiler makes: the machine of a program it links.
function(fw_target_elf_machine out)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/fw_machine_probe)
  try_compile(built SOURCE_FROM_CONTENT machine_probe.c "int main(void) { return 0; }\n" COPY_FILE ${probe})
  if(NOT built)
    message(FATAL_ERROR "${CMAKE_C_COMPILER} cannot link a program")
  endif()
  fw_elf_machine(${probe} machine)
  set(${out} "${machine}" PARENT_SCOPE)
endfunction()
