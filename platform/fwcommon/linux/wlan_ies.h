/* SPDX-License-Identifier: ISC */
// The information elements of an access point's beacon or probe response.
#pragma once

#include <stddef.h>

constexpr size_t wlan_ssid_max = 32;

// Copies the network name from the SSID element of ies (len bytes of
// elements: id, length, data) into ssid as text and returns its length.
// The name is cut at its first NUL byte (a hidden network sends zeros).
// Returns -1, leaving ssid alone, when there is no SSID element, when one
// is longer than 32 bytes, or when an element before it runs past len.
int wlan_ies_ssid(const unsigned char *ies, size_t len, char (&ssid)[wlan_ssid_max + 1]);
