# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/build/host
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("platform")
subdirs("launcher")
subdirs("timerd")
subdirs("wanwatch")
subdirs("buttond")
subdirs("tools")
subdirs("googletest")
subdirs("tests")
