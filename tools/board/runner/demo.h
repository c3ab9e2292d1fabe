/* SPDX-License-Identifier: ISC */
// The board's demo: every flow of the firmware on the real kernel, driven
// over the console. Returns 0 when every flow passed.
#pragma once

#include "vm.h"

// The board started from vm; it may be power cut and started again.
int run_demo(const vm_config &vm);
