/* SPDX-License-Identifier: ISC */
// The committed store as this process last read it.
#pragma once

#include "image.h"
#include "store_file.h"

// Where a view's variables came from: the newest copy of the store that
// checks, else the factory defaults.
enum view_source {
    FROM_CURRENT,  // the store file
    FROM_PREVIOUS, // the last good copy beside it: the store file is
                   // missing (a commit cut short) or damaged
    FROM_DEFAULTS, // no copy exists (first boot) or none checks
};

struct store_view {
    file_image file;       // the image read; id: its identity
    view_source source;
    file_id current_id;    // not FROM_CURRENT: the identities of the store
    file_id previous_id;   // file and of the previous copy before reading
    nv_pair *pairs;        // sorted by name, pointing into file.data
    size_t pairs_capacity; // entries allocated at pairs
    size_t count;
    int error;             // 0, or why the store cannot be read (errno value)
};

constexpr store_view EMPTY_VIEW = {NO_IMAGE, FROM_CURRENT, NO_IMAGE.id, NO_IMAGE.id, nullptr, 0, 0, 0};

// Reads the committed store into view, in place of what it held: the store
// file when it checks, else the previous copy when that checks, else the
// defaults image, or nothing when there is none either. A damaged copy set
// aside is reported once (syslog). A store that cannot be read (the
// defaults image damaged with no good copy, or an error other than damage)
// gives an empty view with error set. The view's buffers are reused, and
// grown only when the store has grown: a daemon that reads the store again
// after every commit of another process allocates nothing once they fit.
void view_load(store_view *view);

// Whether view still shows the store: no file it was read from has been
// replaced since.
bool view_fresh(const store_view *view);

// A view of image, which it takes over, as the store file; error is EBADMSG
// when the image is damaged.
void view_adopt(store_view *view, file_image *image);
// The same for an image this process has just encoded, whose checksum is
// not computed again.
void view_adopt_own(store_view *view, file_image *image);

void view_free(store_view *view);

// The value of name in the view, or null.
const char *view_find(const store_view *view, const char *name);
