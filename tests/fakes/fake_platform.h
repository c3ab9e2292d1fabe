/* SPDX-License-Identifier: ISC */
// Fakes of libfwcommon and libconfstore for unit tests: link the library
// fake_platform instead of the real ones. Every call is recorded in the call
// log (call_log.h), and every result of libfwcommon can be scripted.
#pragma once

#include "call_log.h"
#include <fwsys/confstore.h>
#include <fwsys/fwcommon.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct platform {
    // Each call is recorded as text, such as "nvram_set apselect=02:00:00:00:00:01",
    // "nvram_seti apcli_channel=6", "nvram_commit", "nvram_get apselect",
    // "ipc_send_timerproc_def 11 0 0 1 0", "get_wlan_cell_info 32",
    // "is_route_exist wan0 192.0.2.9 (null) (null) 0" (every argument, in
    // order; "(null)" for a null text), "route_del wan0 0 192.0.2.9 (null) (null)",
    // "killall pptp KILL", "_evalvfork nvram restore".

    // Committed and uncommitted values alike: one process's view.
    std::map<std::string, std::string> nvram;
    // A failed commit is one that does not fit: errno ENOSPC.
    int commit_result = 0;

    std::function<int()> wlan_sta_connstate = [] { return 0; };
    // Called once per scan; may fill the table.
    std::function<int(wlan_cell_info *table, int count)> wlan_cell_info_fn =
        [](wlan_cell_info *, int) { return -1; };
    std::function<int()> wan_link_state = [] { return 1; };
    std::function<int(int unit)> wan_link = [](int) { return 1; };
    std::function<int(const char *ifname, const char *dest)> route_exists =
        [](const char *, const char *) { return 0; };
    std::function<int(const char *name)> pid_of = [](const char *) { return 0; };
    std::function<int()> reset_button_state = [] { return 0; };
    std::function<int()> action_check = [] { return 0; };
    std::function<int(const char *const argv[])> evalvfork = [](const char *const *) { return 0; };
    // What the latest _evalvfork was given besides argv; "(null)" for no
    // output file.
    std::string evalvfork_output;
    int evalvfork_timeout = -1;
};

// The one fake board and store of the test process; fake::reset() puts it
// back to the defaults above.
inline platform &state()
{
    return instance<platform>();
}

// A scan entry as the real library fills it.
wlan_cell_info cell(const char *bssid_text, const char *ssid, int channel);

} // namespace fake
