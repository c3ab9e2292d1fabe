// SPDX-License-Identifier: ISC
// Text forms: hardware addresses and the names of wireless configuration
// variables.
#include "exported.h"

#include <stdio.h>

namespace {

// wl_param's answer; valid until its next call, as its callers expect.
char param_name[64];

const char hex_upper[] = "0123456789ABCDEF";

} // namespace

char *ether_etoa(const unsigned char *addr, char *buf)
{
    // Upper case and colons: the form in which "apselect" is stored, so a
    // plain string comparison tells whether the access point changed.
    char *p = buf;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            *p++ = ':';
        *p++ = hex_upper[addr[i] >> 4];
        *p++ = hex_upper[addr[i] & 0x0F];
    }
    *p = '\0';
    return buf;
}

const char *wl_param(int unit, const char *param)
{
    if (param == nullptr || unit < 0)
        return nullptr;
    int n = snprintf(param_name, sizeof param_name, "wl%d_%s", unit, param);
    if (n < 0 || static_cast<size_t>(n) >= sizeof param_name)
        return nullptr;
    return param_name;
}
