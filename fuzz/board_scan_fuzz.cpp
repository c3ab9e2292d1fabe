// SPDX-License-Identifier: ISC
// The board files as libfwcommon reads them: the input is the scan file
// (and the wireless client's state file), in a board directory of its own.
// Whatever the file holds, a scan answers within its contract and writes
// only the entries it reports.
#include <fwsys/fwcommon.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// In memory: rewriting a file on disk at every input would set the pace.
char fuzz_board_dir[] = "/dev/shm/fuzz-board-XXXXXX";

namespace {

constexpr int ENTRIES = 32;
constexpr unsigned char UNTOUCHED = 0xA5;

const char *const FILES[] = {"scan", "wlan_sta"};

void board_path(const char *name, char (&path)[64])
{
    snprintf(path, sizeof path, "%s/%s", fuzz_board_dir, name);
}

void write_board_file(const char *name, const uint8_t *data, size_t size)
{
    char path[64];
    board_path(name, path);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) < 0)
        abort();
}

void remove_board()
{
    for (const char *name : FILES) {
        char path[64];
        board_path(name, path);
        unlink(path);
    }
    rmdir(fuzz_board_dir);
}

bool untouched(const wlan_cell_info *cells, int n)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(cells);
    for (size_t i = 0; i < n * sizeof *cells; ++i) {
        if (bytes[i] != UNTOUCHED)
            return false;
    }
    return true;
}

// The result, after checking what the scan did to a table of count entries.
int checked_scan(wlan_cell_info *table, int count)
{
    memset(table, UNTOUCHED, count * sizeof *table);
    const int result = get_wlan_cell_info(table, count);
    if (result < WLAN_SCAN_NOT_READY || result > count)
        abort();
    const int filled = result > 0 ? result : 0;
    for (int i = 0; i < filled; ++i) {
        if (strnlen(table[i].ssid, sizeof table[i].ssid) > 32)
            abort();
    }
    if (!untouched(table + filled, count - filled))
        abort();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (mkdtemp(fuzz_board_dir) == nullptr)
        abort();
    atexit(remove_board);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const char *name : FILES)
        write_board_file(name, data, size);
    const int state = get_wlan_sta_connstate();
    if (state < -1 || state > 1)
        abort();
    wlan_cell_info all[ENTRIES], first[2];
    const int found = checked_scan(all, ENTRIES);
    const int few = checked_scan(first, 2);
    // The same file, the same access points first (a not_ready count may
    // run out between the two calls).
    if (found >= 0 && few >= 0 && (few != (found < 2 ? found : 2) || memcmp(all, first, few * sizeof *first) != 0))
        abort();
    return 0;
}
