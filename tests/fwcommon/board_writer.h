/* SPDX-License-Identifier: ISC */
// Writes the simulated board's files for tests, through the board's one
// writer (platform/fwcommon/sim/board_files.h, which holds the format): the
// wireless client state, the access-point scan and the reset button. Files
// are replaced atomically, so a program polling them never reads half a
// file.
#pragma once

#include <string>
#include <vector>

namespace fwboard {

struct access_point {
    std::string bssid; // "02:00:00:00:00:01"
    int channel;
    std::string ssid; // any bytes; escaped on writing
};

struct scan {
    std::vector<access_point> access_points;
    int not_ready = 0; // calls per process that answer "not ready"
    bool fail = false;
};

// The board directory (FW_BOARD_DIR), created when missing.
std::string dir();

// Replaces board file name with text.
void write(const std::string &name, const std::string &text);
// Removes board file name; a missing file is no error.
void remove(const std::string &name);

void set_wlan_sta(bool connected);
void set_button(bool pressed);
void set_scan(const scan &s);

// The text of a scan file and of one escaped SSID.
std::string scan_text(const scan &s);
std::string escape_ssid(const std::string &ssid);

} // namespace fwboard
