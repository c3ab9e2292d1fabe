file(REMOVE_RECURSE
  "libfw_test_support.a"
)
