// SPDX-License-Identifier: ISC
// The store image format and the NAME=VALUE text form, driven directly.
#include "image.h"
#include "value_text.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// {a=1, b=""}: what every build, on every processor, must write.
const unsigned char GOLDEN[] = {'C', 'F', 'S', 'T', 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 7,
                                0x15, 0x87, 0xA8, 0xD4, 'a', 0, '1', 0, 'b', 0, 0};
// Kept in name order, because decoding refuses names that are out of order.
const nv_pair GOLDEN_PAIRS[] = {{"a", "1"}, {"b", ""}};

// Written independently of the library, so that its checksum is checked
// against another reading of CRC-32.
uint32_t crc32_of(const std::string &bytes)
{
    // The register starts as all ones and is complemented at the end, as CRC-32 requires; leaving
    // out either step changes every checksum.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // One round per bit, lowest bit first: 0u - 1 is a mask of all ones that applies the
        // polynomial, 0u - 0 a mask of zeros that leaves only the shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Shifts rather than a memory copy put the high byte first on any host: 7 becomes 0, 0, 0, 7.
std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// An image with a correct checksum over whatever header fields and payload
// it is given.
std::string summed_image(const std::string &magic, uint16_t version, uint16_t reserved, uint32_t count,
                         const std::string &payload)
{
    // Sixteen bytes: magic 4, version 2, reserved 2, count 4, payload size 4. The size always
    // matches the payload given, so a test can falsify the count but not the length.
    std::string head = magic + char(version >> 8) + char(version) + char(reserved >> 8) + char(reserved) +
                       be32(count) + be32(uint32_t(payload.size()));
    // The checksum covers the header before it and the payload after it, but not itself.
    return head + be32(crc32_of(head + payload)) + payload;
}

// Runs the two library steps in order: image_count sets the number of pairs, then image_decode
// fills them. The pairs point into image, so a caller that asks for them must keep the image
// alive.
int decode(const std::string &image, std::vector<nv_pair> *pairs = nullptr)
{
    auto data = reinterpret_cast<const unsigned char *>(image.data());
    size_t count;
    if (image_count(data, image.size(), &count) < 0)
        return -1;
    // The spare element gives data() real storage even when count is 0; the resize below drops it
    // again.
    std::vector<nv_pair> local(count + 1);
    int rc = image_decode(data, image.size(), local.data());
    local.resize(count);
    if (pairs)
        *pairs = local;
    return rc;
}

TEST(Image, EncodesTheSameBytesOnEveryProcessor)
{
    // Has to stop the test on a mismatch, since the encoder writes into a buffer of exactly 27
    // bytes: 20 of header and 7 of payload.
    ASSERT_EQ(image_size(GOLDEN_PAIRS, 2), sizeof GOLDEN);
    unsigned char out[sizeof GOLDEN];
    image_encode(GOLDEN_PAIRS, 2, out);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), sizeof out),
              std::string(reinterpret_cast<const char *>(GOLDEN), sizeof GOLDEN));
    // The first 16 bytes and the payload, leaving out the stored checksum at bytes 16 to 19. This
    // ties the test's own CRC to the golden constant.
    const std::string summed = std::string(reinterpret_cast<const char *>(GOLDEN), 16) + "a" + '\0' + "1" +
                               '\0' + "b" + '\0' + '\0';
    EXPECT_EQ(crc32_of(summed), 0x1587A8D4u);
}

TEST(Image, DecodesTheGoldenImageAndAnEmptyOne)
{
    const std::string golden(reinterpret_cast<const char *>(GOLDEN), sizeof GOLDEN);
    std::vector<nv_pair> pairs; // pointing into golden
    ASSERT_EQ(decode(golden, &pairs), 0);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_STREQ(pairs[0].name, "a");
    EXPECT_STREQ(pairs[0].value, "1");
    EXPECT_STREQ(pairs[1].name, "b");
    EXPECT_STREQ(pairs[1].value, "");
    EXPECT_EQ(decode(summed_image("CFST", 1, 0, 0, "")), 0);
}

TEST(Image, EveryTruncationAndEveryChangedByteIsDetected)
{
    const std::string good(reinterpret_cast<const char *>(GOLDEN), sizeof GOLDEN);
    for (size_t len = 0; len < good.size(); ++len) {
        // Cleared each time, so that EBADMSG must come from this very call.
        errno = 0;
        EXPECT_EQ(decode(good.substr(0, len)), -1) << len;
        EXPECT_EQ(errno, EBADMSG) << len;
    }
    // One byte too many is refused as well: the header still promises a payload of 7.
    EXPECT_EQ(decode(good + '\0'), -1);
    for (size_t at = 0; at < good.size(); ++at) {
        // Lowest bit, highest bit and all bits; no mask is zero, so the byte really changes, also
        // within the checksum itself.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bad = good;
            bad[at] = char(bad[at] ^ flip);
            EXPECT_EQ(decode(bad), -1) << "byte " << at << " flip " << int(flip);
        }
    }
}

TEST(Image, WellSummedButMalformedImagesAreRefused)
{
    // The checksums are right here, so only the checks on structure can refuse these images.
    // Payloads carry an explicit length because a plain literal would end at its first NUL.
    const struct {
        const char *what;
        std::string image;
    } cases[] = {
        {"names out of order", summed_image("CFST", 1, 0, 2, std::string("b\0\0a\0\0", 6))},
        {"name twice", summed_image("CFST", 1, 0, 2, std::string("a\0\0a\0\0", 6))},
        {"empty name", summed_image("CFST", 1, 0, 1, std::string("\0x\0", 3))},
        {"name holding '='", summed_image("CFST", 1, 0, 1, std::string("a=b\0\0", 5))},
        {"value without its NUL", summed_image("CFST", 1, 0, 1, std::string("a\0x", 3))},
        {"name without value", summed_image("CFST", 1, 0, 1, std::string("a\0", 2))},
        {"count too high", summed_image("CFST", 1, 0, 2, std::string("a\0\0", 3))},
        {"count too low", summed_image("CFST", 1, 0, 1, std::string("a\0\0b\0\0", 6))},
        {"count beyond any payload", summed_image("CFST", 1, 0, 0xFFFFFFFFu, std::string("a\0\0", 3))},
        {"other magic", summed_image("CFSX", 1, 0, 0, "")},
        {"other version", summed_image("CFST", 2, 0, 0, "")},
        {"reserved not zero", summed_image("CFST", 1, 1, 0, "")},
    };
    // A well-formed image from the same builder must decode first; otherwise a mistake in
    // summed_image could make all the refusals below pass for nothing.
    ASSERT_EQ(decode(summed_image("CFST", 1, 0, 2, std::string("a\0\0b\0x\0", 7))), 0) << "the builder";
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(decode(c.image), -1) << c.what;
        EXPECT_EQ(errno, EBADMSG) << c.what;
    }
}

std::string printed(const char *name, const char *value)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    text_print_pair(out, name, value);
    // Closing the stream is what makes buf and size final; the buffer then belongs to the caller,
    // who frees it.
    fclose(out);
    std::string text(buf, size);
    free(buf);
    return text;
}

TEST(ValueText, PrintsOneLineThatUnescapesToEveryByte)
{
    // Every byte except NUL, which ends a value and so cannot occur in one.
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += char(c);
    std::string line = printed("#name", all.c_str());
    // The first newline found is the last character, so the one inside the value was escaped.
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.substr(0, 10), "\\x23name=\\");
    line.pop_back();
    // The first '=' separates the two; the value holds another one of its own.
    size_t eq = line.find('=');
    std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    // Unescaping works in place and leaves the std::string's size as it was, so the results are
    // compared as C strings, up to the NUL.
    ASSERT_EQ(text_unescape(name.data()), 0);
    ASSERT_EQ(text_unescape(value.data()), 0);
    EXPECT_STREQ(name.c_str(), "#name");
    EXPECT_STREQ(value.c_str(), all.c_str());
    EXPECT_EQ(printed("ssid", "a=b \"c\" \xC3\xA9"), "ssid=a=b \"c\" \xC3\xA9\n");
}

TEST(ValueText, BadEscapesAreRefused)
{
    // A backslash with nothing after it, an unknown letter, missing or wrong hex digits, and an
    // escaped NUL, which would cut the text short.
    for (const char *bad : {"\\", "x\\", "\\q", "\\x", "\\x4", "\\xG1", "\\x00", "a\\x00b"}) {
        std::string text = bad;
        EXPECT_EQ(text_unescape(text.data()), -1) << bad;
    }
    // The doubled backslash is consumed as a pair, so the n after it stays a letter, while the
    // next \n becomes a newline.
    std::string ok = "\\\\n\\n\\x41\\x7f";
    ASSERT_EQ(text_unescape(ok.data()), 0);
    EXPECT_STREQ(ok.c_str(), "\\n\nA\x7f");
}

} // namespace
