/* SPDX-License-Identifier: ISC */
// The scripted demo: plays each flow of the system end to end on the running
// router and checks that it did what it should; flow_summary() sums up.
#pragma once

void run_demo();
