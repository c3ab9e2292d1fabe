// SPDX-License-Identifier: ISC
// The store image as the library takes it from a file: the input as it is,
// and again with its checksum made right so that the payload is reached.
// An image that decodes must find every name and encode to the same bytes.
#include "image.h"
#include "store_view.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace {

uint32_t crc32_ieee(uint32_t crc, const unsigned char *p, size_t n)
{
    crc = ~crc;
    while (n-- > 0) {
        crc ^= *p++;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

void fix_checksum(unsigned char *image, size_t size)
{
    if (size < IMAGE_HEADER_SIZE)
        return;
    uint32_t crc = crc32_ieee(0, image, offsetof(image_header, crc));
    crc = crc32_ieee(crc, image + IMAGE_HEADER_SIZE, size - IMAGE_HEADER_SIZE);
    unsigned char *field = reinterpret_cast<image_header *>(image)->crc;
    for (int i = 0; i < 4; ++i)
        field[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

void check_decoded(const store_view &view, const unsigned char *image, size_t size)
{
    for (size_t i = 0; i < view.count; ++i) {
        if (!image_name_ok(view.pairs[i].name) || view_find(&view, view.pairs[i].name) != view.pairs[i].value)
            abort();
    }
    if (image_size(view.pairs, view.count) != size)
        abort();
    auto again = static_cast<unsigned char *>(malloc(size));
    image_encode(view.pairs, view.count, again);
    if (memcmp(again, image, size) != 0)
        abort();
    free(again);
}

// Adopts a private copy, as view_load does with the bytes of a file.
void decode(const uint8_t *data, size_t size, bool fix)
{
    file_image file{static_cast<unsigned char *>(malloc(size > 0 ? size : 1)), size, size > 0 ? size : 1, -1,
                    file_id{FILE_PRESENT, 0, 0, 0, {0, 0}}};
    memcpy(file.data, data, size);
    if (fix)
        fix_checksum(file.data, size);
    store_view view;
    view_adopt(&view, &file);
    if (view.error == 0)
        check_decoded(view, view.file.data, view.file.size);
    else if (view.error != EBADMSG || view.count != 0)
        abort();
    view_free(&view);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    decode(data, size, false);
    decode(data, size, true);
    return 0;
}
