// SPDX-License-Identifier: ISC
#include "pending.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Holds the changes in one linked list in strict name order, with at most one entry for a name.
// Each entry is a single allocation of struct, name and value text, so one free releases it all.
// The order lets a search stop early and the merge pass over list and view once, side by side.
change *pending;

} // namespace

const char *change_name(const change *c)
{
    return reinterpret_cast<const char *>(c + 1);
}

const change *pending_find(const char *name)
{
    for (const change *c = pending; c != nullptr; c = c->next) {
        int cmp = strcmp(change_name(c), name);
        if (cmp >= 0)
            return cmp == 0 ? c : nullptr;
    }
    return nullptr;
}

int pending_put(const char *name, const char *value)
{
    size_t name_size = strlen(name) + 1;
    size_t value_size = value != nullptr ? strlen(value) + 1 : 0;
    auto node = static_cast<change *>(malloc(sizeof(change) + name_size + value_size));
    // Nothing is linked yet, so a failed allocation leaves the earlier changes as they were.
    if (node == nullptr)
        return -1;
    char *text = reinterpret_cast<char *>(node + 1);
    memcpy(text, name, name_size);
    node->value = nullptr;
    if (value != nullptr) {
        memcpy(text + name_size, value, value_size);
        node->value = text + name_size;
    }
    change **link = &pending;
    while (*link != nullptr && strcmp(change_name(*link), name) < 0)
        link = &(*link)->next;
    node->next = *link;
    // An older change of the same name is replaced, so the last one wins.
    if (*link != nullptr && strcmp(change_name(*link), name) == 0) {
        node->next = (*link)->next;
        free(*link);
    }
    *link = node;
    return 0;
}

bool pending_empty()
{
    return pending == nullptr;
}

size_t pending_count()
{
    size_t n = 0;
    for (const change *c = pending; c != nullptr; c = c->next)
        ++n;
    return n;
}

void pending_clear()
{
    while (pending != nullptr) {
        change *next = pending->next;
        free(pending);
        pending = next;
    }
}

void pending_merge(const store_view *view, void (*fn)(const char *name, const char *value, void *arg),
                   void *arg)
{
    size_t i = 0;
    const change *c = pending;
    while (i < view->count || c != nullptr) {
        // A side that has run out compares as greater, so the other drains. With a and c in the
        // view, b set and c unset, fn gets a, then b, and c is dropped.
        int cmp = c == nullptr ? -1 : i == view->count ? 1 : strcmp(view->pairs[i].name, change_name(c));
        if (cmp < 0) {
            fn(view->pairs[i].name, view->pairs[i].value, arg);
            ++i;
            continue;
        }
        if (c->value != nullptr)
            fn(change_name(c), c->value, arg);
        if (cmp == 0)
            ++i;
        c = c->next;
    }
}
