file(REMOVE_RECURSE
  "CMakeFiles/sandbox_test.dir/sandbox_test.cpp.o"
  "CMakeFiles/sandbox_test.dir/sandbox_test.cpp.o.d"
  "sandbox_test"
  "sandbox_test.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/sandbox_test.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
