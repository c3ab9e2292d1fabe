// SPDX-License-Identifier: ISC
// The configuration store's calls. A process reads the committed store
// (loaded again only when the store file has changed) with its own
// uncommitted changes laid over it; those changes stay private to the
// process until nvram_commit merges them into the store under the writers'
// lock.
#include <fwsys/confstore.h>

#include "damage_report.h"
#include "pending.h"
#include "store_paths.h"
#include "value_pool.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

store_view current = EMPTY_VIEW;
// Set while nvram_foreach walks current, so that a read from its callback
// cannot load a new view under it.
bool walking;

// The store read again in place, in the buffers of the view it replaces:
// nothing points into them but the view (nvram_get hands out copies).
void refresh()
{
    if (walking || view_fresh(&current))
        return;
    view_load(&current);
}

const char *lookup(const char *name)
{
    if (name == nullptr)
        return nullptr;
    refresh();
    const change *c = pending_find(name);
    return c != nullptr ? c->value : view_find(&current, name);
}

int failure(int error)
{
    errno = error;
    return -1;
}

void take_view(store_view *fresh)
{
    view_free(&current);
    current = *fresh;
}

struct collected {
    nv_pair *pairs;
    size_t count;
};

void collect(const char *name, const char *value, void *arg)
{
    auto c = static_cast<collected *>(arg);
    c->pairs[c->count++] = nv_pair{name, value};
}

// The image of base with this process's changes; -1 (ENOSPC) when it
// would not fit the store.
int merged_image(const store_view *base, file_image *out)
{
    collected all{static_cast<nv_pair *>(malloc((base->count + pending_count()) * sizeof(nv_pair) + 1)), 0};
    if (all.pairs == nullptr)
        return -1;
    pending_merge(base, collect, &all);
    size_t size = image_size(all.pairs, all.count);
    auto data = static_cast<unsigned char *>(size <= STORE_CAPACITY ? malloc(size) : nullptr);
    if (data != nullptr)
        image_encode(all.pairs, all.count, data);
    free(all.pairs);
    if (data == nullptr)
        return size <= STORE_CAPACITY ? -1 : failure(ENOSPC);
    *out = file_image{data, size, size, -1, NO_IMAGE.id};
    return 0;
}

// The store file holds exactly image already: flash is not worn by
// writing it again. A view of the last good copy or of the defaults is
// always written: that makes a fresh store file.
bool store_holds(const store_view *base, const file_image *image)
{
    return base->source == FROM_CURRENT && base->file.size == image->size &&
           memcmp(base->file.data, image->data, image->size) == 0;
}

// Under the lock: the store as it is now, this process's changes merged
// in, written back unless that changes nothing. The store is read and
// checked again only when it has changed since this process read it, and
// the image written is not checked again: its checksum is computed once.
int commit_locked()
{
    store_view loaded = EMPTY_VIEW;
    const store_view *base = &current;
    if (!view_fresh(&current)) {
        view_load(&loaded);
        base = &loaded;
    }
    file_image image;
    int rc = base->error != 0 ? failure(base->error) : merged_image(base, &image);
    if (rc == 0 && store_holds(base, &image)) {
        file_release(&image);
        if (base == &loaded)
            take_view(&loaded);
        pending_clear();
        return 0;
    }
    // A damaged store file is replaced, never kept as the last good copy.
    previous_copy previous = base->source == FROM_CURRENT ? PREVIOUS_FROM_CURRENT : PREVIOUS_KEPT;
    view_free(&loaded);
    if (rc < 0)
        return -1;
    if (store_replace(&image, previous) < 0) {
        int saved = errno;
        file_release(&image);
        return failure(saved);
    }
    store_view fresh;
    view_adopt_own(&fresh, &image);
    take_view(&fresh);
    pending_clear();
    return 0;
}

// Under the lock: the defaults image, checked, becomes the store.
int restore_locked()
{
    file_image image = NO_IMAGE;
    if (file_read(DEFAULTS_FILE, STORE_CAPACITY, &image) < 0) {
        if (errno != ENOENT) {
            int saved = errno;
            file_release(&image);
            return failure(saved);
        }
        // Missing, so nothing was allocated for it: the store becomes empty.
        image = file_image{static_cast<unsigned char *>(malloc(IMAGE_HEADER_SIZE)), IMAGE_HEADER_SIZE,
                           IMAGE_HEADER_SIZE, -1, NO_IMAGE.id};
        if (image.data == nullptr)
            return -1;
        image_encode(nullptr, 0, image.data);
    }
    store_view fresh;
    view_adopt(&fresh, &image);
    // This process's view keeps the old store file open, and so its room
    // on the flash taken, until it is let go.
    if (fresh.error == 0)
        view_free(&current);
    bool written = false;
    if (fresh.error != 0 || store_reset(&fresh.file, &written) < 0) {
        int saved = fresh.error != 0 ? fresh.error : errno;
        view_free(&fresh);
        return failure(saved);
    }
    // Without a new store file the next read loads the defaults.
    if (written)
        take_view(&fresh);
    else
        view_free(&fresh);
    pending_clear();
    pool_clear();
    return 0;
}

} // namespace

extern "C" {

const char *nvram_get(const char *name)
{
    const char *value = lookup(name);
    return value != nullptr ? pool_text(value) : nullptr;
}

int nvram_geti(const char *name)
{
    const char *value = lookup(name);
    return value != nullptr ? atoi(value) : 0;
}

int nvram_match(const char *name, const char *value)
{
    const char *current_value = lookup(name);
    return value != nullptr && current_value != nullptr && strcmp(current_value, value) == 0;
}

int nvram_set(const char *name, const char *value)
{
    if (name == nullptr || value == nullptr || !image_name_ok(name))
        return failure(EINVAL);
    // The value may be a text that nvram_get handed out: copy it before the
    // pool goes.
    if (pending_put(name, value) < 0)
        return -1;
    pool_clear();
    return 0;
}

int nvram_seti(const char *name, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return nvram_set(name, text);
}

int nvram_unset(const char *name)
{
    if (name == nullptr || !image_name_ok(name))
        return failure(EINVAL);
    if (pending_put(name, nullptr) < 0)
        return -1;
    pool_clear();
    return 0;
}

int nvram_commit(void)
{
    if (pending_empty())
        return nvram_status();
    int lock = store_lock();
    if (lock < 0)
        return -1;
    int rc = commit_locked();
    int saved = errno;
    store_unlock(lock);
    errno = saved;
    return rc;
}

int nvram_restore(void)
{
    int lock = store_lock();
    if (lock < 0)
        return -1;
    int rc = restore_locked();
    int saved = errno;
    store_unlock(lock);
    errno = saved;
    return rc;
}

int nvram_foreach(void (*fn)(const char *name, const char *value, void *arg), void *arg)
{
    if (nvram_status() < 0)
        return -1;
    walking = true;
    pending_merge(&current, fn, arg);
    walking = false;
    return 0;
}

int nvram_status(void)
{
    refresh();
    return current.error != 0 ? failure(current.error) : 0;
}

const char *nvram_damage(void)
{
    refresh();
    return damage_report_take();
}

} // extern "C"
