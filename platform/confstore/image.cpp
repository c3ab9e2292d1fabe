// SPDX-License-Identifier: ISC
#include "image.h"

#include <errno.h>
#include <string.h>

namespace {

// Encodes sorted name and value pairs into one checksummed image and decodes such an image without
// copying its texts. Decoding has two stages: the header check bounds the record count, so a
// caller can size its array, then the record walk fills that array with pointers into the image,
// which must outlive them. Every rejection sets errno to EBADMSG through one helper.
constexpr unsigned char MAGIC[4] = {'C', 'F', 'S', 'T'};
// Smallest record: a one-byte name, its NUL and an empty value's NUL.
constexpr size_t MIN_RECORD = 3;

struct crc_table {
    uint32_t entry[256];
};

constexpr crc_table make_crc_table()
{
    crc_table t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.entry[i] = c;
    }
    return t;
}

constexpr crc_table CRC = make_crc_table();
static_assert(CRC.entry[1] == 0x77073096u);

uint32_t crc_update(uint32_t crc, const unsigned char *p, size_t n)
{
    // Inverting on entry and exit cancels out between calls, so passing in the last result
    // continues the checksum over a separate piece.
    crc = ~crc;
    while (n-- > 0)
        crc = CRC.entry[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t get_be32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void put_be32(unsigned char *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t image_crc(const unsigned char *image, size_t size)
{
    // The checksum field cannot cover itself and is skipped. size must be at least the header's,
    // or the subtraction wraps.
    uint32_t crc = crc_update(0, image, offsetof(image_header, crc));
    return crc_update(crc, image + IMAGE_HEADER_SIZE, size - IMAGE_HEADER_SIZE);
}

int damaged()
{
    errno = EBADMSG;
    return -1;
}

int decode_records(const unsigned char *image, size_t size, size_t count, nv_pair *pairs)
{
    auto p = reinterpret_cast<const char *>(image + IMAGE_HEADER_SIZE);
    auto end = reinterpret_cast<const char *>(image + size);
    for (size_t i = 0; i < count; ++i) {
        auto name_end = static_cast<const char *>(memchr(p, '\0', size_t(end - p)));
        // A name whose NUL is the last byte is refused: even an empty value needs its own NUL.
        if (name_end == nullptr || name_end + 1 == end)
            return damaged();
        auto value_end = static_cast<const char *>(memchr(name_end + 1, '\0', size_t(end - name_end - 1)));
        // Strict ascent refuses duplicates too, and pending_merge needs this order in the view it
        // walks.
        if (value_end == nullptr || !image_name_ok(p) || (i > 0 && strcmp(pairs[i - 1].name, p) >= 0))
            return damaged();
        pairs[i] = nv_pair{p, name_end + 1};
        p = value_end + 1;
    }
    // Bytes left over after the last counted record also make the image damaged.
    return p == end ? 0 : damaged();
}

} // namespace

bool image_name_ok(const char *name)
{
    return name[0] != '\0' && strchr(name, '=') == nullptr;
}

int image_count(const unsigned char *image, size_t size, size_t *count)
{
    if (size < IMAGE_HEADER_SIZE)
        return damaged();
    auto h = reinterpret_cast<const image_header *>(image);
    if (memcmp(h->magic, MAGIC, sizeof MAGIC) != 0 || h->version[0] != 0 || h->version[1] != IMAGE_VERSION ||
        h->reserved[0] != 0 || h->reserved[1] != 0)
        return damaged();
    uint32_t n = get_be32(h->count);
    uint32_t length = get_be32(h->length);
    // Dividing avoids an overflow that n * MIN_RECORD could have: a 10-byte payload allows at most
    // 3 records, so a false count cannot ask for a huge array.
    if (length != size - IMAGE_HEADER_SIZE || n > length / MIN_RECORD)
        return damaged();
    *count = n;
    return 0;
}

int image_decode(const unsigned char *image, size_t size, nv_pair *pairs)
{
    size_t count;
    if (image_count(image, size, &count) < 0)
        return -1;
    if (get_be32(reinterpret_cast<const image_header *>(image)->crc) != image_crc(image, size))
        return damaged();
    return decode_records(image, size, count, pairs);
}

int image_decode_own(const unsigned char *image, size_t size, nv_pair *pairs)
{
    size_t count;
    if (image_count(image, size, &count) < 0)
        return -1;
    return decode_records(image, size, count, pairs);
}

size_t image_size(const nv_pair *pairs, size_t count)
{
    size_t size = IMAGE_HEADER_SIZE;
    // The 2 is for both NULs: one variable "a" with an empty value gives 20 + 1 + 0 + 2 = 23
    // bytes.
    for (size_t i = 0; i < count; ++i)
        size += strlen(pairs[i].name) + strlen(pairs[i].value) + 2;
    return size;
}

void image_encode(const nv_pair *pairs, size_t count, unsigned char *out)
{
    unsigned char *p = out + IMAGE_HEADER_SIZE;
    for (size_t i = 0; i < count; ++i) {
        const char *texts[2] = {pairs[i].name, pairs[i].value};
        for (const char *text : texts) {
            size_t n = strlen(text) + 1;
            memcpy(p, text, n);
            p += n;
        }
    }
    size_t size = size_t(p - out);
    auto h = reinterpret_cast<image_header *>(out);
    memcpy(h->magic, MAGIC, sizeof MAGIC);
    h->version[0] = 0;
    h->version[1] = IMAGE_VERSION;
    h->reserved[0] = h->reserved[1] = 0;
    put_be32(h->count, uint32_t(count));
    put_be32(h->length, uint32_t(size - IMAGE_HEADER_SIZE));
    // Comes last, because it covers the header fields written just above as well as the payload.
    put_be32(h->crc, image_crc(out, size));
}
