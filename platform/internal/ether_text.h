/* SPDX-License-Identifier: ISC */
// The text form of a hardware address, "02:1A:2B:3C:4D:5E" (either case),
// read strictly: the board's scan file and the access point the store
// names are written in it.
#pragma once

#include "hex_digit.h"

#include <stddef.h>

constexpr size_t ETHER_TEXT_LEN = 17;

// False, with out partly filled, unless the len bytes at s are exactly
// six two-digit hex bytes separated by colons.
constexpr bool ether_text_parse(const char *s, size_t len, unsigned char (&out)[6])
{
    if (len != ETHER_TEXT_LEN)
        return false;
    for (int i = 0; i < 6; ++i) {
        int hi = hex_digit(s[3 * i]);
        int lo = hex_digit(s[3 * i + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && s[3 * i + 2] != ':'))
            return false;
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}
