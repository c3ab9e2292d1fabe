/* SPDX-License-Identifier: ISC */
// Channel numbers of the radio bands, as the kernel's nl80211 numbers them.
#pragma once

#include <stdint.h>

// The channel whose centre frequency is mhz: 2.4 GHz (1-14), 4.9 and 5 GHz,
// 6 GHz and 60 GHz; 0 for a frequency off every band's raster.
int wlan_channel_of_frequency(uint32_t mhz);
