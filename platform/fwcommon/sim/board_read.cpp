// Board files. The directory is fixed at build time (FW_BOARD_DIR,
// /var/run/board by default); tests and the router simulator write the
// files, the library only reads them, afresh at every call. Writers replace
// a file atomically (write a temporary file in the same directory, then
// rename it over the old one) so that a reader never sees half a file.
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
#include "board_read.h"

#include "exported.h"
#include "file_text.h"

#include <stdio.h>
#include <string.h>

int board_read(const char *name, char *buf, size_t size)
{
    char path[256];
    int n = snprintf(path, sizeof path, "%s/%s", FW_BOARD_DIR, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return -1;
    return read_text(path, buf, size);
}

int board_word(const char *name, const char *const words[], int n)
{
    char text[64];
    int len = board_read(name, text, sizeof text);
    if (len < 0)
        return -1;
    size_t used = trimmed_length(text, static_cast<size_t>(len));
    for (int i = 0; i < n; ++i) {
        if (strlen(words[i]) == used && memcmp(words[i], text, used) == 0)
            return i;
    }
    return -1;
}

int get_reset_button_state(void)
{
    static const char *const words[] = {"released", "pressed"};
    return board_word("button", words, 2);
}
