/* SPDX-License-Identifier: ISC */
// The scripted demo: plays each flow of the system end to end on the running
// router, checks that it did what it should and sums up.
#pragma once

// Returns 0 when every flow passed, 1 otherwise.
int run_demo();
