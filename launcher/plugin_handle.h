/* SPDX-License-Identifier: ISC */
// The process-wide handle on the service plug-in.
#pragma once

constexpr char SERVICES_PLUGIN[] = "/lib/services.so";

// What load_service does, for the library's own calls, which so do not go
// through the exported symbol: the handle, the plug-in opened when it is
// not open; null when it cannot be opened.
void *open_plugin();
