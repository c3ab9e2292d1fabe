// SPDX-License-Identifier: ISC
// The contract's world on a live board (the emulated board's VM), against
// the linux backend of libfwcommon, linked in. It drives the board's own world: the
// upstream access point and the reset button through the board's air.sh
// (hostapd on the first radio, uinput-button's FIFO), and joins the client
// interface with iw, as the firmware's "apselect" does. Run it as root on
// the board, with the world started ("world start") and the firmware's
// daemons stopped, as it changes the air and presses the button:
//
//   fwcommon_live_board_test [gtest options]
//
// FW_WORLD_SHARE (default /usr/share/world) names where settings and
// air.sh are.
#include "board_contract.h"

#include "fw_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fwcontract {

namespace {

constexpr char client_if[] = FW_WLAN_CLIENT_IF;

std::string share()
{
    const char *dir = getenv("FW_WORLD_SHARE");
    return dir != nullptr ? dir : "/usr/share/world";
}

// Runs a shell command of the board's world; args are its $1, $2...
void world_sh(const std::string &command, const std::vector<std::string> &args = {})
{
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     ". " + share() + "/settings && . " + share() + "/air.sh && " + command, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    int status = fwtest::run(argv, nullptr, &err);
    if (status != 0) {
        fprintf(stderr, "world: `%s` failed (%d): %s\n", command.c_str(), status, err.c_str());
        abort();
    }
}

int mhz_of_channel(int channel)
{
    return channel == 14 ? 2484 : channel < 14 ? 2407 + 5 * channel : 5000 + 5 * channel;
}

class live_world : public world {
public:
    void put_on_air(const access_point &ap) override
    {
        world_sh("air_set \"$1\" \"$2\" \"$3\"", {ap.bssid, std::to_string(ap.channel), ap.ssid});
    }
    void take_off_air() override { world_sh("air_power off"); }
    void join(const access_point &ap) override
    {
        world_sh("ip link set \"$1\" up && { iw dev \"$1\" disconnect 2>/dev/null; "
                 "iw dev \"$1\" connect \"$2\" \"$3\" \"$4\"; }",
                 {client_if, ap.ssid, std::to_string(mhz_of_channel(ap.channel)), ap.bssid});
    }
    void leave() override { world_sh("iw dev \"$1\" disconnect", {client_if}); }
    void press_button() override { world_sh("echo press > \"$WORLD/button\""); }
    void release_button() override { world_sh("echo release > \"$WORLD/button\""); }
};

} // namespace

world &the_world()
{
    static live_world w;
    return w;
}

} // namespace fwcontract
