# Empty compiler generated dependencies file for sandbox_test.
# This may be replaced when dependencies are built.
