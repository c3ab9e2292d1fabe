// SPDX-License-Identifier: ISC
#include "store_view.h"

#include "damage_report.h"
#include "store_paths.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// The array of pairs grows in steps of this many: the store read again
// after another process has added a variable still fits.
constexpr size_t PAIRS_STEP = 32;

using decoder = int (*)(const unsigned char *image, size_t size, nv_pair *pairs);

// Fills the view's pairs from its file, the array grown when it is short.
void decode_file(store_view *view, decoder decode)
{
    view->count = 0;
    view->error = 0;
    size_t count;
    if (image_count(view->file.data, view->file.size, &count) < 0) {
        view->error = errno;
        return;
    }
    if (view->pairs == nullptr || count > view->pairs_capacity) {
        size_t needed = (count / PAIRS_STEP + 1) * PAIRS_STEP;
        auto grown = static_cast<nv_pair *>(realloc(view->pairs, needed * sizeof(nv_pair)));
        if (grown == nullptr) {
            view->error = errno;
            view->file.id.state = FILE_UNKNOWN; // try again at the next read
            return;
        }
        view->pairs = grown;
        view->pairs_capacity = needed;
    }
    if (decode(view->file.data, view->file.size, view->pairs) < 0)
        view->error = errno;
    else
        view->count = count;
}

// After a failure other than a missing or damaged copy (no memory, no
// permission): an empty view, read again at the next call.
void view_error(store_view *view, int error)
{
    view->count = 0;
    view->error = error;
    view->source = FROM_DEFAULTS;
    view->current_id = NO_IMAGE.id;
}

// A copy that is missing or damaged (EIO: the flash could not give it back)
// is passed over for the next one.
bool passed_over(int error)
{
    return error == ENOENT || error == EBADMSG || error == EIO;
}

// Reads one copy of the store into the view: 0 when it checks, else -1 with
// errno. *id: the file's identity taken before reading it, so that a file
// replaced meanwhile is found changed at the next read, never taken for
// the one read.
int load_copy(store_view *view, const char *path, file_id *id)
{
    *id = file_identity(path);
    if (file_read(path, STORE_CAPACITY, &view->file) < 0)
        return -1;
    decode_file(view, image_decode);
    if (view->error == 0)
        return 0;
    errno = view->error;
    return -1;
}

// The defaults stand in for a store of which no copy exists (first boot)
// or none checks; they are not kept open.
void load_defaults(store_view *view)
{
    if (file_read(DEFAULTS_FILE, STORE_CAPACITY, &view->file) < 0) {
        // A firmware without a defaults image starts with an empty store.
        view->count = 0;
        view->error = errno == ENOENT ? 0 : errno;
        return;
    }
    close(view->file.pin);
    view->file.pin = -1;
    decode_file(view, image_decode);
}

} // namespace

void view_load(store_view *view)
{
    view->source = FROM_CURRENT;
    if (load_copy(view, STORE_FILE, &view->current_id) == 0)
        return;
    int current_error = errno;
    if (!passed_over(current_error))
        return view_error(view, current_error);
    view->source = FROM_PREVIOUS;
    if (load_copy(view, STORE_PREV, &view->previous_id) == 0) {
        if (current_error != ENOENT)
            damage_report(STORE_FILE, view->current_id, current_error, false);
        return;
    }
    int previous_error = errno;
    if (!passed_over(previous_error))
        return view_error(view, previous_error);
    view->source = FROM_DEFAULTS;
    load_defaults(view);
    if (current_error != ENOENT)
        damage_report(STORE_FILE, view->current_id, current_error, true);
    else if (previous_error != ENOENT)
        damage_report(STORE_PREV, view->previous_id, previous_error, true);
}

bool view_fresh(const store_view *view)
{
    if (view->source == FROM_CURRENT)
        return file_id_same(file_identity(STORE_FILE), view->file.id);
    return file_id_same(file_identity(STORE_FILE), view->current_id) &&
           file_id_same(file_identity(STORE_PREV), view->previous_id);
}

void view_adopt(store_view *view, file_image *image)
{
    *view = EMPTY_VIEW;
    view->file = *image;
    decode_file(view, image_decode);
}

void view_adopt_own(store_view *view, file_image *image)
{
    *view = EMPTY_VIEW;
    view->file = *image;
    decode_file(view, image_decode_own);
}

void view_free(store_view *view)
{
    free(view->pairs);
    file_release(&view->file);
    *view = EMPTY_VIEW;
}

const char *view_find(const store_view *view, const char *name)
{
    size_t low = 0, high = view->count;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        int cmp = strcmp(name, view->pairs[mid].name);
        if (cmp == 0)
            return view->pairs[mid].value;
        if (cmp < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}
