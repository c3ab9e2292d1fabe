// SPDX-License-Identifier: ISC
// Wireless client state and access-point scan, read from the board files
// "wlan_sta" and "scan" (format in board_files.h).
#include "exported.h"

#include "board_files.h"
#include "board_read.h"
#include "ether_text.h"
#include "hex_digit.h"

#include <unistd.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The largest scan file taken, 16 KiB; the buffer has room for the NUL.
constexpr size_t scan_buffer_size = BOARD_SCAN_MAX + 1;
constexpr size_t ssid_max = BOARD_SSID_MAX;
constexpr size_t bssid_text_len = ETHER_TEXT_LEN;
static_assert(ssid_max < sizeof(wlan_cell_info::ssid), "room for the NUL");

// Calls of get_wlan_cell_info made so far in this process. A forked child
// (WlanTrack runs in one) counts afresh, so the pid is kept with the count.
int scan_calls;
pid_t scan_calls_pid;

struct scan_summary {
    int access_points;
    int not_ready;
    bool fail;
};

// A decimal number, '-' allowed when min is negative, within [min, max].
bool parse_int(const char *s, size_t len, long long min, long long max, int *out)
{
    size_t i = 0;
    bool negative = len > 0 && s[0] == '-' && min < 0;
    if (negative)
        i = 1;
    if (i == len || len - i > 10)
        return false;
    long long v = 0;
    for (; i < len; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    if (negative)
        v = -v;
    if (v < min || v > max)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Unescapes an SSID into out (ssid_max bytes and a NUL at the most).
bool parse_ssid(const char *s, size_t len, char *out)
{
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c == '\\') {
            if (i + 1 < len && s[i + 1] == '\\') {
                i += 1;
            } else if (i + 3 < len && s[i + 1] == 'x') {
                int hi = hex_digit(s[i + 2]);
                int lo = hex_digit(s[i + 3]);
                if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
                    return false;
                c = static_cast<char>(hi * 16 + lo);
                i += 3;
            } else {
                return false;
            }
        }
        if (n == ssid_max)
            return false;
        out[n++] = c;
    }
    out[n] = '\0';
    return true;
}

bool parse_access_point(const char *line, size_t len, wlan_cell_info *cell)
{
    if (len < bssid_text_len + 2 || line[bssid_text_len] != ' ')
        return false;
    if (!ether_text_parse(line, bssid_text_len, cell->bssid))
        return false;
    const char *channel = line + bssid_text_len + 1;
    const char *end = line + len;
    const char *space = static_cast<const char *>(memchr(channel, ' ', static_cast<size_t>(end - channel)));
    const char *channel_end = space != nullptr ? space : end;
    int value = 0;
    if (!parse_int(channel, static_cast<size_t>(channel_end - channel), INT_MIN, INT_MAX, &value))
        return false;
    cell->channel = value;
    if (space == nullptr) {
        cell->ssid[0] = '\0';
        return true;
    }
    return parse_ssid(space + 1, static_cast<size_t>(end - space - 1), cell->ssid);
}

bool is_directive(const char *line, size_t len, const char *word)
{
    size_t n = strlen(word);
    return len >= n && memcmp(line, word, n) == 0 && (len == n || line[n] == ' ');
}

bool parse_line(const char *line, size_t len, scan_summary *summary, wlan_cell_info *table, int count)
{
    if (len == 0 || line[0] == '#')
        return true;
    if (memchr(line, '\0', len) != nullptr)
        return false;
    if (is_directive(line, len, "fail")) {
        summary->fail = true;
        return len == 4;
    }
    if (is_directive(line, len, "not_ready")) {
        constexpr size_t skip = sizeof "not_ready";
        return len > skip && parse_int(line + skip, len - skip, 0, INT_MAX, &summary->not_ready);
    }
    wlan_cell_info cell;
    memset(&cell, 0, sizeof cell);
    if (!parse_access_point(line, len, &cell))
        return false;
    // A hidden network has no name to be found by.
    if (cell.ssid[0] == '\0')
        return true;
    if (table != nullptr && summary->access_points < count)
        memcpy(&table[summary->access_points], &cell, sizeof cell);
    ++summary->access_points;
    return true;
}

// Reads every line; with a table, also copies the first count access
// points into it. False when any line is malformed.
bool parse_scan(const char *text, size_t len, scan_summary *summary, wlan_cell_info *table, int count)
{
    *summary = scan_summary{};
    const char *p = text;
    const char *end = text + len;
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *line_end = nl != nullptr ? nl : end;
        if (!parse_line(p, static_cast<size_t>(line_end - p), summary, table, count))
            return false;
        p = nl != nullptr ? nl + 1 : end;
    }
    return true;
}

int count_scan_call()
{
    pid_t self = getpid();
    if (scan_calls_pid != self) {
        scan_calls_pid = self;
        scan_calls = 0;
    }
    if (scan_calls < INT_MAX)
        ++scan_calls;
    return scan_calls;
}

} // namespace

int get_wlan_sta_connstate(void)
{
    return board_word(BOARD_WLAN_STA, BOARD_WLAN_STA_WORDS, 2);
}

int get_wlan_cell_info(struct wlan_cell_info *table, int count)
{
    if (table == nullptr || count <= 0)
        return -1;
    int call = count_scan_call();
    char *text = static_cast<char *>(malloc(scan_buffer_size));
    if (text == nullptr)
        return -1;
    int len = board_read(BOARD_SCAN, text, scan_buffer_size);
    scan_summary summary;
    int result;
    if (len < 0 || !parse_scan(text, static_cast<size_t>(len), &summary, nullptr, 0))
        result = -1;
    else if (call <= summary.not_ready)
        result = WLAN_SCAN_NOT_READY;
    else if (summary.fail)
        result = -1;
    else {
        // The text parsed cleanly above: this pass only copies.
        parse_scan(text, static_cast<size_t>(len), &summary, table, count);
        result = summary.access_points < count ? summary.access_points : count;
    }
    free(text);
    return result;
}
