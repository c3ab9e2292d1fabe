// SPDX-License-Identifier: ISC
#include "board_writer.h"

#include "board_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fwboard {

// Turns the tests' values into board files through the functions of board_files.h. Paths start
// from dir(), which creates the directory, and a failed write or removal aborts the test program.
// Scans are composed in one static buffer shared by scan_text and set_scan, so the two must not
// run at the same time in different threads.
std::string dir()
{
    std::string d = FW_BOARD_DIR;
    // Starts at 1 to skip the leading slash: for /a/b/c the loop makes /a and /a/b, and the call
    // after it makes the last part. Results are ignored because the directories usually exist
    // already.
    for (size_t slash = d.find('/', 1); slash != std::string::npos; slash = d.find('/', slash + 1))
        mkdir(d.substr(0, slash).c_str(), 0755);
    mkdir(d.c_str(), 0755);
    return d;
}

namespace {

void check(int result, const std::string &name)
{
    if (result != 0) {
        perror((dir() + "/" + name).c_str());
        abort();
    }
}

// Large enough for a whole scan file: kept off the stack.
board_scan_text composed;

void compose(const scan &s)
{
    board_scan_start(&composed);
    if (s.not_ready > 0)
        board_scan_not_ready(&composed, s.not_ready);
    if (s.fail)
        board_scan_fail(&composed);
    for (const auto &ap : s.access_points)
        board_scan_access_point(&composed, ap.bssid.c_str(), ap.channel, ap.ssid.data(), ap.ssid.size());
    if (composed.overflow) {
        fprintf(stderr, "scan file over %zu bytes\n", BOARD_SCAN_MAX);
        abort();
    }
}

} // namespace

void write(const std::string &name, const std::string &text)
{
    check(board_write(dir().c_str(), name.c_str(), text.data(), text.size()), name);
}

void remove(const std::string &name)
{
    std::string path = dir() + "/" + name;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        perror(path.c_str());
        abort();
    }
}

void set_wlan_sta(bool connected)
{
    // The bool is the index, so the word for false has to come first in the array.
    check(board_write_word(dir().c_str(), BOARD_WLAN_STA, BOARD_WLAN_STA_WORDS[connected]), BOARD_WLAN_STA);
}

void set_button(bool pressed)
{
    check(board_write_word(dir().c_str(), BOARD_BUTTON, BOARD_BUTTON_WORDS[pressed]), BOARD_BUTTON);
}

std::string escape_ssid(const std::string &ssid)
{
    // The worst case is four characters for one byte, as in \x20, plus one for a NUL: "a b" gets
    // 13 and uses 6.
    std::string out(4 * ssid.size() + 1, '\0');
    int n = board_escape_ssid(ssid.data(), ssid.size(), out.data(), out.size());
    if (n < 0)
        abort();
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string scan_text(const scan &s)
{
    compose(s);
    return std::string(composed.text, composed.len);
}

void set_scan(const scan &s)
{
    compose(s);
    check(board_write_scan(dir().c_str(), &composed), BOARD_SCAN);
}

} // namespace fwboard
