// SPDX-License-Identifier: ISC
// The service plug-in of the benchmarks, bound at /lib/services.so: entries
// that do nothing, so that a benchmark measures only the launcher, and a
// start_wan_redial that counts the re-dials of wanwatch.
#include "bench_services.h"

#include <fcntl.h>
#include <unistd.h>

extern "C" {

void start_bench(void)
{
}

int startadv_bench(int arg)
{
    return arg;
}

// One byte appended per re-dial: its size is the count.
void start_wan_redial(void)
{
    int fd = open(REDIAL_COUNT_FILE, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] ssize_t written = write(fd, "r", 1);
    close(fd);
}

} // extern "C"
