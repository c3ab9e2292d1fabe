// SPDX-License-Identifier: ISC
#include "wlan_ies.h"

#include <string.h>

namespace {

constexpr unsigned char element_ssid = 0;
constexpr size_t element_header = 2;

} // namespace

int wlan_ies_ssid(const unsigned char *ies, size_t len, char (&ssid)[wlan_ssid_max + 1])
{
    size_t at = 0;
    // The subtraction cannot wrap, since at never passes len. A single leftover byte is too short
    // for a header and ends the search.
    while (len - at >= element_header) {
        const unsigned char id = ies[at];
        const size_t size = ies[at + 1];
        const unsigned char *data = ies + at + element_header;
        // With len 10 and at 6, two data bytes remain, so a size of 3 is refused before data is
        // read.
        if (size > len - at - element_header)
            return -1;
        if (id == element_ssid) {
            if (size > wlan_ssid_max)
                return -1;
            const void *nul = memchr(data, '\0', size);
            // Zeros alone give length 0, which is a found name and not a failure.
            const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - data) : size;
            memcpy(ssid, data, n);
            ssid[n] = '\0';
            return static_cast<int>(n);
        }
        at += element_header + size;
    }
    return -1;
}
