/* SPDX-License-Identifier: ISC */
// The one report of a damaged copy of the store that a read set aside.
#pragma once

#include "store_file.h"

// Logs, once for each damaged file (path and identity), that path could not
// be used (error: EBADMSG for a damaged image) and that the last good copy,
// or with no good copy left the factory defaults, is read instead; the
// text is kept for damage_report_take.
void damage_report(const char *path, const file_id &id, int error, bool defaults);

// The text of the last report not taken yet, or null.
const char *damage_report_take();
