/* SPDX-License-Identifier: ISC */
// Faults injected into the running firmware on the emulated board: daemons
// killed, a crash loop, a console that is never read, a change that hangs
// under a storm of requests, power cuts during a change and a commit. Each
// prints a line; returns 0 when every fault was survived.
#pragma once

#include "vm.h"

int run_faults(const vm_config &config, int rounds);
