// Where the nvram harness keeps staged changes: a file in a directory of
// its own, instead of the build-time path on the machine.
#pragma once

extern char fuzz_nvram_staged[];
