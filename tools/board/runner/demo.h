/* SPDX-License-Identifier: ISC */
// The board's demo: every flow of the firmware on the real kernel, driven
// over the console. Returns 0 when every flow passed.
#pragma once

int run_demo();
