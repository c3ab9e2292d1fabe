// SPDX-License-Identifier: ISC
// The computing parts of the linux board backend, on canned data: channel
// numbers of frequencies, the network name among information elements, and
// key bitmaps as the input subsystem lays them out.
#include "input_keys.h"
#include "wlan_channel.h"
#include "wlan_ies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Three pure functions are checked against tables of canned input, with no radio or input device
// needed. The cases pair ordinary values with ones just outside the limits: a frequency off the
// channel raster, an element cut short, a key beyond the bitmap. Small helpers build the element
// bytes, so broken pieces can be mixed with well-formed ones.
TEST(WlanChannel, NumbersOfEveryBandAndNothingOffTheRaster)
{
    // Channels lie 5 MHz apart, counted from a base for the band: (2437 - 2407) / 5 = 6 and (5180
    // - 5000) / 5 = 36. Channel 14 breaks the rule at 2484, so 2477, where the formula would give
    // 14, must yield 0. At 60 GHz the step is 2160: (62640 - 56160) / 2160 = 3.
    const struct {
        uint32_t mhz;
        int channel;
    } cases[] = {
        {2412, 1},   {2437, 6},  {2462, 11},  {2472, 13},  {2484, 14},  {2407, 0},  {2413, 0},
        {2477, 0},   {2489, 0},  {4910, 182}, {4980, 196}, {5180, 36},  {5825, 165}, {5885, 177},
        {5920, 184}, {5000, 0},  {5182, 0},   {5935, 2},   {5955, 1},   {6115, 33}, {7115, 233},
        {7120, 0},   {58320, 1}, {62640, 3},  {69120, 6},  {60000, 0},  {70200, 0},  {0, 0},     {UINT32_MAX, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wlan_channel_of_frequency(c.mhz), c.channel) << c.mhz << " MHz";
}

// An element is an id byte, a length byte and the data: element(0, "abc") gives 00 03 61 62 63.
// Data must stay within 255 bytes to fit the length.
std::vector<unsigned char> element(unsigned char id, const std::string &data)
{
    std::vector<unsigned char> e(2 + data.size());
    e[0] = id;
    e[1] = static_cast<unsigned char>(data.size());
    std::copy(data.begin(), data.end(), e.begin() + 2);
    return e;
}

std::vector<unsigned char> join(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(WlanIes, FindsTheNameWithinBoundsOrRefuses)
{
    const std::string rates("\x82\x84\x8b\x96", 4);
    const std::string name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    // The result is the name's length, 0 for a hidden network, or -1 when no usable name is found.
    // Damage counts only up to the name: the {0xDD, 0xFF} after "abc" is harmless, while {1, 10}
    // before it claims more bytes than remain.
    const struct {
        const char *what;
        std::vector<unsigned char> ies;
        int result;
        std::string ssid;
    } cases[] = {
        {"first", join({element(0, "HomeNet"), element(1, rates)}), 7, "HomeNet"},
        {"after others", join({element(1, rates), element(3, "\x06"), element(0, "Caf\xC3\xA9 Net")}), 9,
         "Caf\xC3\xA9 Net"},
        {"32 bytes", element(0, name32), 32, name32},
        {"empty", join({element(0, ""), element(1, rates)}), 0, ""},
        {"hidden, zeros", element(0, std::string(6, '\0')), 0, ""},
        {"cut at a NUL", element(0, std::string("ab\0cd", 5)), 2, "ab"},
        {"elements after it are not read", join({element(0, "abc"), {0xDD, 0xFF}}), 3, "abc"},
        {"33 bytes", element(0, name32 + "6"), -1, ""},
        {"none", join({element(1, rates), element(3, "\x06")}), -1, ""},
        {"nothing", {}, -1, ""},
        {"a lone byte", {0}, -1, ""},
        {"element before it runs past the end", join({{1, 10}, element(0, "abc")}), -1, ""},
        {"its data runs past the end", {0, 8, 'a', 'b', 'c'}, -1, ""},
        {"header cut after other elements", join({element(1, rates), {0}}), -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char ssid[wlan_ssid_max + 1];
        // The filler shows whether the buffer was written: a refusal must leave it whole, while a
        // length of 0 must still store a terminator.
        memset(ssid, '#', sizeof ssid);
        // Only the bytes given: any read past them shows under the sanitizers.
        std::vector<unsigned char> exact(c.ies);
        ASSERT_EQ(wlan_ies_ssid(exact.data(), exact.size(), ssid), c.result);
        if (c.result >= 0) {
            EXPECT_EQ(std::string(ssid), c.ssid);
        } else {
            for (char ch : ssid)
                ASSERT_EQ(ch, '#'); // left alone
        }
    }
}

TEST(InputKeys, BitsAreFoundInTheKernelsWordLayout)
{
    // The keys sit on both sides of the 32-bit and 64-bit word boundaries, so a wrong word size or
    // an index off by one shows up.
    const unsigned int keys[] = {0, 1, 31, 32, 63, 64, KEY_RESTART - 1, KEY_RESTART, KEY_RESTART + 1, KEY_MAX};
    for (unsigned int key : keys) {
        SCOPED_TRACE(key);
        // As the kernel's set_bit leaves it: word key / bits, bit key % bits.
        unsigned long map[input_key_words] = {};
        // With 64-bit words, key 64 is bit 0 of word 1; with 32-bit words it is bit 0 of word 2.
        map[key / input_long_bits] |= 1UL << (key % input_long_bits);
        for (unsigned int probe : keys)
            EXPECT_EQ(input_key_set(map, input_key_words, probe), probe == key) << probe;
    }
    // A map too short for the key holds no such key, and is not read past.
    unsigned long one_word[1] = {~0UL};
    // All bits are set, so false can come only from the length check; the word's last bit, tested
    // next, must still be found.
    EXPECT_FALSE(input_key_set(one_word, 1, KEY_RESTART));
    EXPECT_TRUE(input_key_set(one_word, 1, static_cast<unsigned int>(input_long_bits - 1)));
}

} // namespace
