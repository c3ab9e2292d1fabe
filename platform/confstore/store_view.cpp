#include "store_view.h"

#include "store_paths.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

void view_error(store_view *view, int error, file_state state)
{
    *view = EMPTY_VIEW;
    view->error = error;
    view->file.id.state = state;
}

// The defaults stand in for a store that does not exist yet: the view
// stays current until a store file appears.
void load_defaults(store_view *view)
{
    file_image image;
    if (file_read(DEFAULTS_FILE, STORE_CAPACITY, &image) < 0) {
        // A firmware without a defaults image starts with an empty store.
        view_error(view, errno == ENOENT ? 0 : errno, FILE_MISSING);
        return;
    }
    close(image.pin);
    image.pin = -1;
    image.id = file_id{FILE_MISSING, 0, 0, 0, {0, 0}};
    view_adopt(view, &image);
}

} // namespace

void view_load(store_view *view)
{
    file_image image;
    if (file_read(STORE_FILE, STORE_CAPACITY, &image) == 0)
        view_adopt(view, &image);
    else if (errno == ENOENT)
        load_defaults(view);
    else
        view_error(view, errno, FILE_UNKNOWN);
}

namespace {

using decoder = int (*)(const unsigned char *image, size_t size, nv_pair *pairs);

void adopt_with(store_view *view, file_image *image, decoder decode)
{
    *view = EMPTY_VIEW;
    view->file = *image;
    size_t count;
    if (image_count(image->data, image->size, &count) < 0) {
        view->error = errno;
        return;
    }
    view->pairs = static_cast<nv_pair *>(malloc((count > 0 ? count : 1) * sizeof(nv_pair)));
    if (view->pairs == nullptr) {
        view->error = errno;
        view->file.id.state = FILE_UNKNOWN; // try again at the next read
    } else if (decode(image->data, image->size, view->pairs) < 0) {
        view->error = errno;
    } else {
        view->count = count;
    }
}

} // namespace

void view_adopt(store_view *view, file_image *image)
{
    adopt_with(view, image, image_decode);
}

void view_adopt_own(store_view *view, file_image *image)
{
    adopt_with(view, image, image_decode_own);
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
