// The committed store as this process last read it.
#pragma once

#include "image.h"
#include "store_file.h"

struct store_view {
    file_image file;       // id: the store file's identity, FILE_MISSING
                           // when the view came from the defaults (first
                           // boot)
    nv_pair *pairs;        // sorted by name, pointing into file.data
    size_t pairs_capacity; // entries allocated at pairs
    size_t count;
    int error;             // 0, or why the store cannot be read (errno value)
};

constexpr store_view EMPTY_VIEW = {NO_IMAGE, nullptr, 0, 0, 0};

// Reads the committed store into view, in place of what it held: the store
// file, or the defaults image while there is no store file (first boot),
// or nothing when neither exists. A store that cannot be read gives an
// empty view with error set. The view's buffers are reused, and grown only
// when the store has grown: a daemon that reads the store again after
// every commit of another process allocates nothing once they fit.
void view_load(store_view *view);

// A view of image, which it takes over; error is EBADMSG when the image is
// damaged.
void view_adopt(store_view *view, file_image *image);
// The same for an image this process has just encoded, whose checksum is
// not computed again.
void view_adopt_own(store_view *view, file_image *image);

void view_free(store_view *view);

// The value of name in the view, or null.
const char *view_find(const store_view *view, const char *name);
