/* SPDX-License-Identifier: ISC */
// What the benchmarks' service plug-in offers.
#pragma once

// The service whose entries do nothing: start_bench, startadv_bench.
constexpr char BENCH_SERVICE[] = "bench";
// start_wan_redial appends one byte here per call.
constexpr char REDIAL_COUNT_FILE[] = "/tmp/bench-redials";

extern "C" {
void start_bench(void);
int startadv_bench(int arg);
void start_wan_redial(void);
}
