file(REMOVE_RECURSE
  "CMakeFiles/fw_test_support.dir/support/fw_test.cpp.o"
  "CMakeFiles/fw_test_support.dir/support/fw_test.cpp.o.d"
  "libfw_test_support.a"
  "libfw_test_support.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/fw_test_support.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
