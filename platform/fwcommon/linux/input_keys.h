/* SPDX-License-Identifier: ISC */
// Key bitmaps of the input subsystem (EVIOCGBIT, EVIOCGKEY), as the kernel
// lays them out: an array of unsigned long, key n in word n / bits-per-word
// at bit n % bits-per-word. On a big-endian processor that is not byte
// n / 8, so the bytes are never indexed directly.
#pragma once

#include <linux/input.h>

#include <limits.h>
#include <stddef.h>

constexpr size_t input_long_bits = sizeof(unsigned long) * CHAR_BIT;
constexpr size_t input_key_words = KEY_MAX / input_long_bits + 1;

// True when key is set in a map of words words.
constexpr bool input_key_set(const unsigned long *map, size_t words, unsigned int key)
{
    return key / input_long_bits < words && ((map[key / input_long_bits] >> (key % input_long_bits)) & 1UL) != 0;
}
