/* SPDX-License-Identifier: ISC */
// Power cuts while the firmware commits: round after round, the board
// commits to its store without pause and loses its power at a random
// moment; the next boot finds the store old or new, never damaged, and no
// commit that had returned is lost. Returns 0 when no round found either.
#pragma once

#include "vm.h"

int run_powercut(const vm_config &config, int rounds);
