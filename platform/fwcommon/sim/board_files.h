/* SPDX-License-Identifier: ISC */
// The simulated board's files: what the host lacks (wireless client,
// access-point scan, reset button) as plain text files in the board
// directory, fixed at build time (FW_BOARD_DIR, /var/run/board by default).
// The sim backend of libfwcommon reads them afresh at every call and never
// writes them; the tests, the router simulator and the sim board's join
// write them, all through board_write() below, which replaces a file by
// renaming a new one over it so that a reader never sees half a file.
//
//   wlan_sta  one word: "connected" or "disconnected".
//             get_wlan_sta_connstate() gives 1 or 0.
//   button    one word: "pressed" or "released".
//             get_reset_button_state() gives 1 or 0.
//   scan      the access points that get_wlan_cell_info() reports, one line
//             each, and directives:
//               BSSID CHANNEL SSID   one access point: BSSID as six
//                                    two-digit hex octets joined by ':'
//                                    (either case), CHANNEL a decimal signed
//                                    32-bit integer, SSID the rest of the
//                                    line after the single space, at most
//                                    32 bytes once unescaped: "\xHH" is the
//                                    byte HH, "\\" a backslash, any other
//                                    byte but NUL stands for itself; "\x00"
//                                    is refused. Nothing after CHANNEL (no
//                                    space) is an empty SSID: a hidden
//                                    network, which is not reported.
//               not_ready N          the first N calls made in a process
//                                    answer -2 (results not ready).
//               fail                 once past the not_ready calls, every
//                                    call fails with -1.
//               # ...                a comment; empty lines are ignored.
//             Fields are separated by exactly one space; a directive line
//             holds nothing else. The access points are reported in file
//             order.
//
// A one-word file may end with blanks and line ends. A missing file, an
// unknown word, or a line of the scan that does not follow the format
// (bad BSSID, channel or escape, over-long SSID, NUL byte, unknown
// directive) makes the call return -1, and a failed scan writes nothing
// into the caller's table. Files are read into bounded buffers: the scan
// file may hold up to 16 KiB.
#pragma once

#include <stddef.h>

constexpr char BOARD_WLAN_STA[] = "wlan_sta";
constexpr char BOARD_BUTTON[] = "button";
constexpr char BOARD_SCAN[] = "scan";

// The words of the one-word files, at the index of the call's result.
constexpr const char *BOARD_WLAN_STA_WORDS[] = {"disconnected", "connected"};
constexpr const char *BOARD_BUTTON_WORDS[] = {"released", "pressed"};

constexpr size_t BOARD_SCAN_MAX = 16384;
constexpr size_t BOARD_SSID_MAX = 32;

// Replaces file name of directory dir with the len bytes at text. 0, or -1
// with errno set, the old file left as it was.
int board_write(const char *dir, const char *name, const char *text, size_t len);

// Replaces one-word file name of dir with word and a line end.
int board_write_word(const char *dir, const char *name, const char *word);

// A scan file composed line by line, in file order.
struct board_scan_text {
    char text[BOARD_SCAN_MAX + 1];
    size_t len;
    bool overflow; // a line did not fit: nothing is written
};

void board_scan_start(board_scan_text *scan);
void board_scan_not_ready(board_scan_text *scan, int calls);
void board_scan_fail(board_scan_text *scan);
// bssid is written as given; the ssid_len bytes at ssid are escaped.
void board_scan_access_point(board_scan_text *scan, const char *bssid, int channel, const char *ssid,
                             size_t ssid_len);
// 0, or -1 (errno EFBIG when the scan overflowed).
int board_write_scan(const char *dir, const board_scan_text *scan);

// Writes the escaped form of the len bytes at ssid into out (NUL-terminated)
// and returns its length, or -1 when it does not fit in size - 1 bytes.
// Backslash and the bytes that are not printable ASCII or are blank are
// escaped.
int board_escape_ssid(const char *ssid, size_t len, char *out, size_t size);
