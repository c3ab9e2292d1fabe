// SPDX-License-Identifier: ISC
// The contract's world on the simulated board: its files.
#include "board_contract.h"
#include "board_writer.h"

namespace fwcontract {

namespace {

class sim_world : public world {
public:
    void put_on_air(const access_point &ap) override
    {
        on_air_ = ap;
        fwboard::set_scan({{{ap.bssid, ap.channel, ap.ssid}}});
    }
    void take_off_air() override
    {
        fwboard::set_scan({});
        fwboard::set_wlan_sta(false);
    }
    // Joined when the access point is where the client looks for it.
    void join(const access_point &ap) override
    {
        fwboard::set_wlan_sta(ap.bssid == on_air_.bssid && ap.channel == on_air_.channel);
    }
    void leave() override { fwboard::set_wlan_sta(false); }
    void press_button() override { fwboard::set_button(true); }
    void release_button() override { fwboard::set_button(false); }

private:
    access_point on_air_;
};

} // namespace

world &the_world()
{
    static sim_world w;
    return w;
}

} // namespace fwcontract
