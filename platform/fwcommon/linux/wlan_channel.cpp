// SPDX-License-Identifier: ISC
#include "wlan_channel.h"

namespace {

// A band numbered channel = (mhz - base) / spacing between first and last.
struct band {
    uint32_t first_mhz;
    uint32_t last_mhz;
    uint32_t base_mhz;
    uint32_t spacing_mhz;
};

constexpr band bands[] = {
    {2412, 2472, 2407, 5},     // 2.4 GHz, channels 1-13
    {4910, 4980, 4000, 5},     // 4.9 GHz, channels 182-196
    {5005, 5920, 5000, 5},     // 5 GHz, channels 1-184
    {5955, 7115, 5950, 5},     // 6 GHz, channels 1-233
    {58320, 70200, 56160, 2160}, // 60 GHz, channels 1-6
};

} // namespace

int wlan_channel_of_frequency(uint32_t mhz)
{
    // Two channels off the raster of their band.
    if (mhz == 2484)
        return 14;
    if (mhz == 5935)
        return 2; // 6 GHz channel 2
    for (const band &b : bands) {
        if (mhz >= b.first_mhz && mhz <= b.last_mhz && (mhz - b.base_mhz) % b.spacing_mhz == 0)
            return static_cast<int>((mhz - b.base_mhz) / b.spacing_mhz);
    }
    return 0;
}
