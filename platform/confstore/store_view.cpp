#include "store_view.h"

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

// After a failed read, which left the view's file empty.
void view_error(store_view *view, int error, file_state state)
{
    view->count = 0;
    view->error = error;
    view->file.id.state = state;
}

// The defaults stand in for a store that does not exist yet: the view
// stays current until a store file appears.
void load_defaults(store_view *view)
{
    if (file_read(DEFAULTS_FILE, STORE_CAPACITY, &view->file) < 0) {
        // A firmware without a defaults image starts with an empty store.
        view_error(view, errno == ENOENT ? 0 : errno, FILE_MISSING);
        return;
    }
    close(view->file.pin);
    view->file.pin = -1;
    view->file.id = file_id{FILE_MISSING, 0, 0, 0, {0, 0}};
    decode_file(view, image_decode);
}

} // namespace

void view_load(store_view *view)
{
    if (file_read(STORE_FILE, STORE_CAPACITY, &view->file) == 0)
        decode_file(view, image_decode);
    else if (errno == ENOENT)
        load_defaults(view);
    else
        view_error(view, errno, FILE_UNKNOWN);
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
