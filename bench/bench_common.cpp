// SPDX-License-Identifier: ISC
#include "bench_common.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Gives the benchmarks their clocks, their statistics and output rows, and their means of starting
// and inspecting processes. Measured values gather in a series, which print_row reduces to a
// minimum and a median. Processes begin in spawn and are reaped by wait_exit, which is also what
// brings their processor time into clock_ns. The /proc readers share read_small and report an
// unreadable file as a value, while failed set-up ends the program through bench_fail.
constexpr int DEFAULT_ROUNDS = 7;

// Sorts a copy, so the series keeps its round order. With 4 values mid is 2 and the result is the
// mean of sorted[1] and sorted[2]; with 5 it is sorted[2]. The series must not be empty, which
// print_pair checks first.
double median(const series *s)
{
    double sorted[ROUNDS_MAX];
    std::copy(s->value, s->value + s->count, sorted);
    std::sort(sorted, sorted + s->count);
    int mid = s->count / 2;
    return s->count % 2 != 0 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

double minimum(const series *s)
{
    return *std::min_element(s->value, s->value + s->count);
}

void print_pair(const series *s)
{
    // A missing or empty series still prints its two tabs, so the columns after it stay in place.
    if (s == nullptr || s->count == 0)
        printf("\t\t");
    else
        printf("\t%.6g\t%.6g", minimum(s), median(s));
}

// Reads a small /proc file whole; -1 when it cannot be read.
int read_small(const char *path, char *buf, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // One byte is kept back for the terminator; text beyond size - 1 bytes is cut off.
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n < 0)
        return -1;
    buf[n] = '\0';
    return static_cast<int>(n);
}

// The number after "field:" in text, or -1.
long field_value(const char *text, const char *field)
{
    size_t len = strlen(field);
    for (const char *p = text; (p = strstr(p, field)) != nullptr; p += len) {
        // The match must start a line and end at the colon: a search for voluntary_ctxt_switches
        // passes over nonvoluntary_ctxt_switches, where the character before the match is 'n'.
        if ((p == text || p[-1] == '\n') && p[len] == ':')
            return atol(p + len + 1);
    }
    return -1;
}

} // namespace

int bench_rounds()
{
    const char *text = getenv("BENCH_ROUNDS");
    int rounds = text != nullptr ? atoi(text) : DEFAULT_ROUNDS;
    // The upper bound is the capacity of a series. Text that is not a number reads as 0 and
    // becomes 1 round; 500 becomes 99.
    return std::clamp(rounds, 1, ROUNDS_MAX);
}

int env_seconds(const char *name, int fallback)
{
    const char *text = getenv(name);
    int seconds = text != nullptr ? atoi(text) : 0;
    // Zero, negative and non-numeric settings all give the fallback.
    return seconds > 0 ? seconds : fallback;
}

double now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

double clock_ns(bench_clock clock)
{
    if (clock == WALL_CLOCK)
        return now_ns();
    timespec self;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &self);
    rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    // rusage counts in microseconds: 2 s and 500 us make 2000500, which the return line multiplies
    // by 1000 to match the nanoseconds of self.
    const double children_us = static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1e6 +
                               static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec);
    return static_cast<double>(self.tv_sec) * 1e9 + static_cast<double>(self.tv_nsec) + children_us * 1000;
}

void sleep_ms(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    // nanosleep writes the unslept time back into left, so a signal does not restart the full
    // wait.
    while (nanosleep(&left, &left) < 0 && errno == EINTR) {
    }
}

void bench_fail(const char *what)
{
    // The message ends with the text of errno, so callers must not let another call change errno
    // between the failure and this one.
    fprintf(stderr, "bench: %s: %s\n", what, strerror(errno));
    exit(1);
}

void series_add(series *s, double v)
{
    // Values past ROUNDS_MAX are dropped, which keeps the array within bounds.
    if (s->count < ROUNDS_MAX)
        s->value[s->count++] = v;
}

void print_row(const char *name, const char *unit, const series *ours, const series *baseline)
{
    printf("%s\t%s", name, unit);
    print_pair(ours);
    print_pair(baseline);
    printf("\n");
    // Nothing may wait in the buffer for a child to print a second time.
    fflush(stdout);
}

void print_figure(const char *name, const char *unit, double ours, double baseline)
{
    // With a single value, minimum and median are the same, so each figure appears twice in its
    // row.
    series o{{ours}, 1};
    series b{{baseline}, 1};
    print_row(name, unit, &o, &b);
}

pid_t spawn(const char *const argv[], const char *const env[], const char *out)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        bench_fail("fork");
    if (pid > 0)
        return pid;
    // This runs in the child alone, so the caller's own environment stays unchanged. putenv keeps
    // the pointer itself, which is fine as execv follows.
    for (; env != nullptr && *env != nullptr; ++env)
        putenv(const_cast<char *>(*env));
    if (out != nullptr) {
        int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(127);
        close(fd);
    }
    execv(argv[0], const_cast<char *const *>(argv));
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers inherited
    // from the parent, and wait_exit then reports 127.
    _exit(127);
}

int wait_exit(pid_t pid)
{
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by SIGKILL (9) gives 137, so run_checked treats a death by signal as a failure
    // too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void run_checked(const char *const argv[])
{
    if (wait_exit(spawn(argv, nullptr, nullptr)) != 0) {
        fprintf(stderr, "bench: %s failed\n", argv[0]);
        exit(1);
    }
}

void write_file_atomic(const char *path, const char *text)
{
    char temp[256];
    // The temporary name sits in the same directory, as rename cannot cross file systems. A reader
    // of path sees either the old text or the whole new one. Paths may have up to 251 characters,
    // leaving room for ".new" and the terminator.
    snprintf(temp, sizeof temp, "%s.new", path);
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        bench_fail(temp);
    size_t len = strlen(text);
    if (write(fd, text, len) != static_cast<ssize_t>(len) || close(fd) < 0 || rename(temp, path) < 0)
        bench_fail(path);
}

proc_sample sample_process(pid_t pid)
{
    char path[64];
    char text[4096];
    // A figure whose file cannot be read stays at -1.
    proc_sample s{-1, -1};
    snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    if (read_small(path, text, sizeof text) > 0)
        s.cpu_ns = atof(text);
    snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    if (read_small(path, text, sizeof text) > 0)
        s.voluntary_switches = field_value(text, "voluntary_ctxt_switches");
    return s;
}

long smaps_kib(pid_t pid, const char *field)
{
    char path[64];
    char text[4096];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", static_cast<int>(pid));
    return read_small(path, text, sizeof text) > 0 ? field_value(text, field) : -1;
}

namespace {

// The text of /proc/PID/stat after the name and the state's position: the
// name sits between the first '(' and the last ')', as it may hold either.
bool read_stat(pid_t pid, char (&text)[512], const char **name, size_t *name_len, char *state)
{
    // The name is not terminated and points into the caller's text, so it lasts only as long as
    // that buffer. From "7 (a (b)) S 1" come the name "a (b)", length 5, and the state 'S'.
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    if (read_small(path, text, sizeof text) < 0)
        return false;
    const char *open_paren = strchr(text, '(');
    const char *close_paren = strrchr(text, ')');
    if (open_paren == nullptr || close_paren == nullptr || close_paren[1] != ' ')
        return false;
    *name = open_paren + 1;
    *name_len = static_cast<size_t>(close_paren - open_paren - 1);
    *state = close_paren[2];
    return true;
}

} // namespace

char process_state(pid_t pid)
{
    char text[512];
    const char *name;
    size_t len;
    char state;
    return read_stat(pid, text, &name, &len, &state) ? state : 0;
}

pid_t find_process(const char *name)
{
    DIR *dir = opendir("/proc");
    if (dir == nullptr)
        return 0;
    pid_t found = 0;
    while (dirent *e = readdir(dir)) {
        // Entries that are not process ids read as 0 and are skipped. A process that ends during
        // the scan fails in read_stat and is passed over as well.
        pid_t pid = atoi(e->d_name);
        char text[512];
        const char *comm;
        size_t len;
        char state;
        if (pid > 0 && read_stat(pid, text, &comm, &len, &state) && state != 'Z' && len == strlen(name) &&
            memcmp(comm, name, len) == 0) {
            found = pid;
            break;
        }
    }
    closedir(dir);
    return found;
}

int connect_datagram(const char *path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        bench_fail("socket");
    // A receiver just spawned may not have bound its socket yet, so connect is tried again until
    // it succeeds or wait_until's default of 60 seconds runs out. The caller owns the returned
    // descriptor.
    if (!wait_until([&] { return connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0; }))
        bench_fail(path);
    return fd;
}
