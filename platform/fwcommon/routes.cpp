// SPDX-License-Identifier: ISC
// IPv4 routes of the kernel's main table in the current network namespace:
// looked up in /proc/net/route, deleted with SIOCDELRT.
#include "exported.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdio.h>
#include <string.h>

namespace {

// Bounds route_del's loop should a deleted route keep showing.
constexpr int max_deletions = 64;

// One line of /proc/net/route; addresses in network byte order.
struct route_entry {
    char ifname[IFNAMSIZ];
    in_addr_t dest;
    in_addr_t gateway;
    in_addr_t mask;
    unsigned flags;
    int metric;
};

struct route_query {
    const char *ifname;
    in_addr_t dest;
    bool any_gateway;
    in_addr_t gateway;
    bool any_mask;
    in_addr_t mask;
    int metric; // 0: any
};

// A null or empty text matches any value; otherwise it must be an address.
bool optional_address(const char *text, bool *any, in_addr_t *addr)
{
    *any = text == nullptr || text[0] == '\0';
    if (*any)
        return true;
    in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1)
        return false;
    *addr = a.s_addr;
    return true;
}

bool make_query(const char *ifname, const char *dest, const char *gateway, const char *netmask, int metric,
                route_query *q)
{
    if (ifname == nullptr || dest == nullptr || ifname[0] == '\0' || strnlen(ifname, IFNAMSIZ) >= IFNAMSIZ)
        return false;
    in_addr d;
    if (inet_pton(AF_INET, dest, &d) != 1)
        return false;
    q->ifname = ifname;
    q->dest = d.s_addr;
    q->metric = metric;
    return optional_address(gateway, &q->any_gateway, &q->gateway) &&
           optional_address(netmask, &q->any_mask, &q->mask);
}

bool matches(const route_query &q, const route_entry &r)
{
    return strcmp(q.ifname, r.ifname) == 0 && q.dest == r.dest && (q.any_gateway || q.gateway == r.gateway) &&
           (q.any_mask || q.mask == r.mask) && (q.metric == 0 || q.metric == r.metric);
}

// The kernel prints each address as the hexadecimal value of the 32-bit
// word in memory, so reading it back as a word restores network order.
bool find_route(const route_query &q, route_entry *found)
{
    FILE *f = fopen("/proc/net/route", "re");
    if (f == nullptr)
        return false;
    char line[256];
    bool hit = false;
    bool header = true;
    while (!hit && fgets(line, sizeof line, f) != nullptr) {
        if (header) {
            header = false;
            continue;
        }
        route_entry r;
        unsigned dest, gateway, mask;
        if (sscanf(line, "%15s %x %x %x %*d %*d %d %x", r.ifname, &dest, &gateway, &r.flags, &r.metric, &mask) !=
            6)
            continue;
        r.dest = dest;
        r.gateway = gateway;
        r.mask = mask;
        if (matches(q, r)) {
            *found = r;
            hit = true;
        }
    }
    fclose(f);
    return hit;
}

void set_address(sockaddr *sa, in_addr_t addr)
{
    sockaddr_in sin;
    memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = addr;
    memcpy(sa, &sin, sizeof sin);
}

bool delete_route(int fd, const route_entry &r)
{
    rtentry rt;
    memset(&rt, 0, sizeof rt);
    set_address(&rt.rt_dst, r.dest);
    set_address(&rt.rt_gateway, r.gateway);
    set_address(&rt.rt_genmask, r.mask);
    rt.rt_flags = static_cast<unsigned short>(r.flags);
    // The ioctl counts metrics from 1, the table shows them from 0.
    rt.rt_metric = static_cast<short>(r.metric + 1);
    char dev[IFNAMSIZ];
    memcpy(dev, r.ifname, sizeof dev);
    rt.rt_dev = dev;
    return ioctl(fd, SIOCDELRT, &rt) == 0;
}

} // namespace

int is_route_exist(const char *ifname, const char *dest, const char *gateway, const char *netmask, int metric)
{
    route_query q;
    route_entry r;
    return make_query(ifname, dest, gateway, netmask, metric, &q) && find_route(q, &r) ? 1 : 0;
}

int route_del(const char *ifname, int metric, const char *dest, const char *gateway, const char *netmask)
{
    route_query q;
    route_entry r;
    if (!make_query(ifname, dest, gateway, netmask, metric, &q) || !find_route(q, &r))
        return -1;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Every matching route goes (one per netmask, say), so that afterwards
    // is_route_exist with the same arguments finds none.
    bool ok;
    int deleted = 0;
    do
        ok = delete_route(fd, r);
    while (ok && ++deleted < max_deletions && find_route(q, &r));
    close(fd);
    return ok ? 0 : -1;
}
