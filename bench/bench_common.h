/* SPDX-License-Identifier: ISC */
// What the benchmark programs share: the clock, rounds reduced to their
// minimum and median, the rows they print for tools/bench, and starting
// and watching processes.
#pragma once

#include <sys/types.h>

constexpr int ROUNDS_MAX = 99;

// Rounds per figure: BENCH_ROUNDS from the environment (tools/bench
// --rounds), 7 by default.
int bench_rounds();

// A number of seconds from the environment variable name, or fallback.
int env_seconds(const char *name, int fallback);

// The monotonic clock in nanoseconds.
double now_ns();

// What a measurement counts: the wall clock, or the processor time of this
// process and of the children it has reaped, which the other work of a
// loaded machine barely moves.
enum bench_clock { WALL_CLOCK, CPU_CLOCK };
double clock_ns(bench_clock clock);

// Sleeps for the given number of milliseconds, through signals.
void sleep_ms(long ms);

// Ends the program with a message when a benchmark cannot be set up.
[[noreturn]] void bench_fail(const char *what);

// The figures of one measurement, one per round.
struct series {
    double value[ROUNDS_MAX];
    int count;
};

void series_add(series *s, double v);

// Prints one row for tools/bench, tab-separated: NAME UNIT, then the
// minimum and median of ours and of the baseline (empty fields without a
// baseline).
void print_row(const char *name, const char *unit, const series *ours, const series *baseline);
// A row of one figure each.
void print_figure(const char *name, const char *unit, double ours, double baseline);

// Times fn over iterations calls: nanoseconds per call.
template <typename Fn> double ns_per_call(bench_clock clock, int iterations, Fn fn)
{
    double start = clock_ns(clock);
    for (int i = 0; i < iterations; ++i)
        fn();
    return (clock_ns(clock) - start) / iterations;
}

// Times ours and the baseline over calls each, in alternating batches so
// that a change in the machine's load falls on both alike; adds the time
// per call of each, in nanoseconds divided by scale, to its series.
template <typename Ours, typename Baseline>
void measure_pair(bench_clock clock, series *ours_series, series *baseline_series, int calls, double scale,
                  Ours ours, Baseline baseline)
{
    constexpr int BATCHES = 10;
    const int per_batch = calls > BATCHES ? calls / BATCHES : 1;
    double ours_ns = 0;
    double baseline_ns = 0;
    for (int b = 0; b < BATCHES; ++b) {
        ours_ns += ns_per_call(clock, per_batch, ours);
        baseline_ns += ns_per_call(clock, per_batch, baseline);
    }
    series_add(ours_series, ours_ns / BATCHES / scale);
    series_add(baseline_series, baseline_ns / BATCHES / scale);
}

// Polls cond every 10 ms until it holds; false after seconds.
template <typename Cond> bool wait_until(Cond cond, int seconds = 60)
{
    double deadline = now_ns() + seconds * 1e9;
    while (!cond()) {
        if (now_ns() > deadline)
            return cond();
        sleep_ms(10);
    }
    return true;
}

// Starts argv[0] (a path) with the extra environment entries env (null
// terminated, may be null) and standard output and error to out (null:
// inherited).
pid_t spawn(const char *const argv[], const char *const env[], const char *out);
// Waits for pid; its exit status, or 128 + the signal that ended it.
int wait_exit(pid_t pid);
// Runs argv to its end; fails the benchmark unless it exits with 0.
void run_checked(const char *const argv[]);

// A datagram socket connected to the AF_UNIX socket at path, once something
// is bound there.
int connect_datagram(const char *path);

// Replaces the file at path with text, atomically (a new file renamed over
// it).
void write_file_atomic(const char *path, const char *text);

// Figures of a process from /proc.
struct proc_sample {
    double cpu_ns;             // time on a processor (schedstat)
    long voluntary_switches;   // one for every time it went to sleep
};
proc_sample sample_process(pid_t pid);
// A field of /proc/PID/smaps_rollup in KiB ("Rss", "Private_Dirty").
long smaps_kib(pid_t pid, const char *field);
// The state letter of /proc/PID/stat ('S', 'T', 'Z'...), 0 when it cannot
// be read.
char process_state(pid_t pid);
// A running process whose kernel name is name, other than a zombie; 0 when
// there is none.
pid_t find_process(const char *name);
