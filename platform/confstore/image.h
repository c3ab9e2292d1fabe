/* SPDX-License-Identifier: ISC */
// The on-flash image of the configuration store: the same bytes on every
// processor (all header words are big-endian), so an image written by the
// build machine is the one the router reads.
//
//   offset size
//        0    4  magic "CFST"
//        4    2  version (1)
//        6    2  reserved, 0
//        8    4  number of variables
//       12    4  payload length in bytes
//       16    4  CRC-32 (IEEE) of bytes 0-15 followed by the payload
//       20    -  payload: per variable NAME NUL VALUE NUL, names strictly
//                ascending in byte order, never empty, never holding '='
//
// The file is exactly header plus payload: anything shorter or longer is a
// damaged image.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct image_header {
    unsigned char magic[4];
    unsigned char version[2];
    unsigned char reserved[2];
    unsigned char count[4];
    unsigned char length[4];
    unsigned char crc[4];
};

static_assert(offsetof(image_header, version) == 4);
static_assert(offsetof(image_header, count) == 8);
static_assert(offsetof(image_header, length) == 12);
static_assert(offsetof(image_header, crc) == 16);
static_assert(sizeof(image_header) == 20);

constexpr uint16_t IMAGE_VERSION = 1;
constexpr size_t IMAGE_HEADER_SIZE = sizeof(image_header);

// One variable; both texts are NUL-terminated.
struct nv_pair {
    const char *name;
    const char *value;
};

// Number of variables the image claims, after checking its header and
// length; the bound for the array image_decode fills. -1 with errno EBADMSG
// when the header or the length is wrong.
int image_count(const unsigned char *image, size_t size, size_t *count);

// Checks the whole image and fills pairs (image_count entries) with
// pointers into it. -1 with errno EBADMSG when anything is wrong.
int image_decode(const unsigned char *image, size_t size, nv_pair *pairs);

// The same for an image this process has just encoded: its checksum, right
// by construction, is not computed again.
int image_decode_own(const unsigned char *image, size_t size, nv_pair *pairs);

// Size of the image of pairs, which must be sorted by name.
size_t image_size(const nv_pair *pairs, size_t count);

// Writes the image of pairs into out (image_size bytes).
void image_encode(const nv_pair *pairs, size_t count, unsigned char *out);

// A name the store accepts: not empty and without '='.
bool image_name_ok(const char *name);
