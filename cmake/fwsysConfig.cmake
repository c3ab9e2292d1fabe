# find_package(fwsys): the firmware's shared libraries for C programs,
# fwsys::launcher, fwsys::confstore and fwsys::fwcommon.
include("${CMAKE_CURRENT_LIST_DIR}/fwsysTargets.cmake")
