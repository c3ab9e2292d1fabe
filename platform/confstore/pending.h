/* SPDX-License-Identifier: ISC */
// This process's own changes since its last commit, sorted by name: what
// it reads before the committed store, and all that its commit applies to
// the store as it finds it then.
#pragma once

#include "store_view.h"

struct change {
    change *next;
    const char *value; // null: unset
    // the name follows, then the value's text
};

const char *change_name(const change *c);

// The change of name, or null.
const change *pending_find(const char *name);

// Records a set (value) or an unset (null). -1 when out of memory.
int pending_put(const char *name, const char *value);

bool pending_empty();
size_t pending_count();
void pending_clear();

// Calls fn for every variable of view with the pending changes applied, in
// name order.
void pending_merge(const store_view *view, void (*fn)(const char *name, const char *value, void *arg),
                   void *arg);
