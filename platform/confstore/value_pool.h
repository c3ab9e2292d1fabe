/* SPDX-License-Identifier: ISC */
// The texts nvram_get hands out. A caller may keep such a text until its own
// next nvram_set, nvram_seti, nvram_unset or nvram_restore, while another
// process's commit makes this process load a new image at any read. So
// nvram_get returns a copy from this pool instead of a pointer into the
// image, and equal texts share one copy: a daemon that keeps reading the
// same variables does not grow however often others commit.
#pragma once

// The pool's copy of text; null when out of memory.
const char *pool_text(const char *text);

// Frees every copy.
void pool_clear();
