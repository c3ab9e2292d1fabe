# SPDX-License-Identifier: ISC
# Install components. A firmware image takes "runtime" only: the programs,
# the shared libraries with their SONAME links and the data they read.
# "dev" is what building against the firmware needs: headers, the .so
# links, pkg-config files, the CMake package and the manuals. Anything
# installed without a component is runtime.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME runtime)

include(CMakePackageConfigHelpers)

# Installs a shared library of the firmware with its public headers, into
# the CMake package fwsys (target fwsys::<target>) and with a pkg-config
# file lib<target>.pc.
# fw_install_library(target DESCRIPTION text [REQUIRES pc-module...])
function(fw_install_library target)
  cmake_parse_arguments(L "" "DESCRIPTION" "REQUIRES" ${ARGN})
  install(TARGETS ${target} EXPORT fwsys
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
          PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fwsys COMPONENT dev
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  # The pkg-config file names the prefix given at install time (a firmware
  # root is installed with --prefix /usr), so it is finished when installing.
  set(PC_NAME lib${target})
  set(PC_DESCRIPTION "${L_DESCRIPTION}")
  set(PC_LIB ${target})
  set(PC_REQUIRES "")
  if(L_REQUIRES)
    list(JOIN L_REQUIRES ", " requires)
    set(PC_REQUIRES "Requires.private: ${requires}\n")
  endif()
  set(PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
  set(pc_in ${CMAKE_CURRENT_BINARY_DIR}/lib${target}.pc.in)
  set(pc ${CMAKE_CURRENT_BINARY_DIR}/lib${target}.pc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${pc_in} @ONLY)
  install(CODE "configure_file(\"${pc_in}\" \"${pc}\" @ONLY)" COMPONENT dev)
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endfunction()

# The CMake package of the libraries installed with fw_install_library and
# of the header-only targets exported with them: find_package(fwsys) gives
# fwsys::launcher, fwsys::confstore, fwsys::fwcommon and
# fwsys::launcher_plugin.
function(fw_install_package)
  set(dir ${CMAKE_INSTALL_LIBDIR}/cmake/fwsys)
  install(EXPORT fwsys NAMESPACE fwsys:: FILE fwsysTargets.cmake DESTINATION ${dir} COMPONENT dev)
  set(config_file ${PROJECT_BINARY_DIR}/fwsysConfig.cmake)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/fwsysConfig.cmake.in ${config_file}
                                INSTALL_DESTINATION ${dir})
  set(version_file ${PROJECT_BINARY_DIR}/fwsysConfigVersion.cmake)
  write_basic_package_version_file(${version_file} COMPATIBILITY SameMajorVersion)
  install(FILES ${config_file} ${version_file} DESTINATION ${dir} COMPONENT dev)
endfunction()
