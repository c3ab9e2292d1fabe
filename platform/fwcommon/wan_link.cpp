// SPDX-License-Identifier: ISC
// WAN port link (carrier of the interface named by "wan_hwname") and WAN
// connection state (the PPP interface).
#include "exported.h"

#include <fwsys/confstore.h>
#include "file_text.h"

#include <errno.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdio.h>
#include <string.h>

namespace {

// A name that can only mean one entry of /sys/class/net.
bool valid_ifname(const char *name)
{
    size_t len = strnlen(name, IFNAMSIZ);
    return len > 0 && len < IFNAMSIZ && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

} // namespace

int get_wan_link_state(void)
{
    const char *ifname = nvram_get("wan_hwname");
    if (ifname == nullptr || !valid_ifname(ifname))
        return -1;
    char path[64];
    snprintf(path, sizeof path, "/sys/class/net/%s/carrier", ifname);
    char text[16];
    int len = read_text(path, text, sizeof text);
    if (len < 0) {
        // No such port, or one that is administratively down (the kernel
        // then refuses to tell the carrier): either way there is no link.
        return errno == ENOENT || errno == EINVAL ? 0 : -1;
    }
    size_t used = trimmed_length(text, static_cast<size_t>(len));
    if (used == 1 && (text[0] == '0' || text[0] == '1'))
        return text[0] - '0';
    return -1;
}

int check_wan_link(int unit)
{
    if (unit < 0)
        return 0;
    ifreq req;
    memset(&req, 0, sizeof req);
    snprintf(req.ifr_name, sizeof req.ifr_name, "ppp%d", unit);
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    int up = 0;
    if (ioctl(fd, SIOCGIFFLAGS, &req) == 0 && (req.ifr_flags & IFF_UP) != 0) {
        // SIOCGIFADDR fails (EADDRNOTAVAIL) while the link has no IPv4
        // address: the PPP daemon has not finished negotiating.
        req.ifr_addr.sa_family = AF_INET;
        up = ioctl(fd, SIOCGIFADDR, &req) == 0;
    }
    close(fd);
    return up;
}
