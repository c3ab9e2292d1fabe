/* SPDX-License-Identifier: ISC */
// The board calls' contract, tested against any backend: each test program
// brings a world that puts the board in a state by that board's own means
// (the simulated board's files, or the emulated board's radios and input
// devices) and the same tests then read it through the library.
#pragma once

#include <string>

namespace fwcontract {

struct access_point {
    std::string bssid; // "02:1A:2B:3C:4D:5E", upper case as ether_etoa writes it
    int channel;
    std::string ssid;
};

class world {
public:
    virtual ~world() = default;
    // The one access point on the air, replacing any other.
    virtual void put_on_air(const access_point &ap) = 0;
    virtual void take_off_air() = 0;
    // The wireless client joins ap (on the air) or leaves it.
    virtual void join(const access_point &ap) = 0;
    virtual void leave() = 0;
    virtual void press_button() = 0;
    virtual void release_button() = 0;
};

// The world of this test program.
world &the_world();

} // namespace fwcontract
