# CMake generated Testfile for 
# Source directory: /work/main/tests
# Build directory: /work/main/build/host/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[sandbox_test]=] "/work/main/build/host/tools/sandbox/sandbox" "--" "/work/main/build/host/tests/sandbox_test")
set_tests_properties([=[sandbox_test]=] PROPERTIES  _BACKTRACE_TRIPLES "/work/main/cmake/FwTest.cmake;20;add_test;/work/main/cmake/FwTest.cmake;41;fw_add_test;/work/main/tests/CMakeLists.txt;8;fw_gtest;/work/main/tests/CMakeLists.txt;0;")
subdirs("fakes")
subdirs("launcher")
subdirs("timerd")
subdirs("confstore")
subdirs("fwcommon")
subdirs("wanwatch")
subdirs("buttond")
