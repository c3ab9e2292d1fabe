# Empty compiler generated dependencies file for fw_test_support.
# This may be replaced when dependencies are built.
