// The process-wide handle on the service plug-in.
#pragma once

constexpr char SERVICES_PLUGIN[] = "/lib/services.so";

// The handle as it stands, without opening the plug-in (null while closed).
void *plugin_handle();
