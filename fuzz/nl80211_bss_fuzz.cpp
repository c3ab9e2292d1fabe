// SPDX-License-Identifier: ISC
// One scan result as nl80211 hands it to the linux board backend: the input
// is the message after its netlink header (the generic netlink header, then
// the attributes, whose information elements come from the air), in a block
// of its size padded to 4 bytes as in a receive buffer (netlink readers may
// read up to the padded end). An entry that is read holds a name of at most 32 bytes
// and zeros past it.
#include "nl80211_bss.h"

#include <linux/netlink.h>

#include <stdlib.h>
#include <string.h>

namespace {

bool zero(const void *p, size_t n)
{
    const auto *bytes = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t len = NLMSG_HDRLEN + size;
    auto *message = static_cast<unsigned char *>(calloc(NLMSG_ALIGN(len), 1));
    auto *nlh = reinterpret_cast<nlmsghdr *>(message);
    nlh->nlmsg_len = static_cast<uint32_t>(len);
    memcpy(message + NLMSG_HDRLEN, data, size);
    bss_entry bss;
    memset(&bss, 0xA5, sizeof bss);
    if (nl80211_bss_read(nlh, &bss)) {
        const size_t name = strnlen(bss.cell.ssid, sizeof bss.cell.ssid);
        if (name > 32 || !zero(bss.cell.ssid + name, sizeof bss.cell.ssid - name) ||
            !zero(bss.cell.reserved, sizeof bss.cell.reserved))
            abort();
    }
    free(message);
    return 0;
}
