/* SPDX-License-Identifier: ISC */
// Value of one hexadecimal digit, shared by the text formats of the board
// files and of the configuration store's defaults list.
#pragma once

constexpr int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static_assert(hex_digit('0') == 0 && hex_digit('a') == 10 && hex_digit('F') == 15 && hex_digit('g') == -1);
