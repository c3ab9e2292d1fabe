// SPDX-License-Identifier: ISC
// The linux board: the wireless client's interface (FW_WLAN_CLIENT_IF) is
// brought up and joins the open network through nl80211 (see
// wlan_connect.h), after leaving the one it was on. The kernel only starts
// the connection: the association follows (get_wlan_sta_connstate tells
// when), or does not if the access point is not there.
#include "wlan_join.h"

#include "genl.h"
#include "wlan_connect.h"

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string.h>

namespace {

constexpr char CLIENT_IF[] = FW_WLAN_CLIENT_IF;

int bring_up(const char *ifname)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ifreq ifr{};
    strncpy(ifr.ifr_name, ifname, IFNAMSIZ - 1);
    int r = ioctl(fd, SIOCGIFFLAGS, &ifr);
    if (r == 0 && (ifr.ifr_flags & IFF_UP) == 0) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        r = ioctl(fd, SIOCSIFFLAGS, &ifr);
    }
    close(fd);
    return r;
}

// Leaves the network the interface is on; fails when not joined: nothing
// to leave.
void disconnect(nl_sock *sk, int family, unsigned int ifindex)
{
    nl_msg *msg = genl_request(family, NL80211_CMD_DISCONNECT, 0);
    if (msg == nullptr)
        return;
    if (nla_put_u32(msg, NL80211_ATTR_IFINDEX, ifindex) < 0) {
        nlmsg_free(msg);
        return;
    }
    genl_exchange(sk, msg, nullptr, nullptr);
}

} // namespace

int wlan_join(const char *bssid, int channel, const char *ssid)
{
    const unsigned int ifindex = if_nametoindex(CLIENT_IF);
    nl_sock *sk = ifindex != 0 ? genl_open() : nullptr;
    if (sk == nullptr)
        return -1;
    const int family = genl_ctrl_resolve(sk, NL80211_GENL_NAME);
    // Values the request cannot carry are refused before anything is done.
    nl_msg *connect = family > 0 ? wlan_connect_request(family, ifindex, bssid, channel, ssid) : nullptr;
    int rc = -1;
    if (connect != nullptr && bring_up(CLIENT_IF) == 0) {
        disconnect(sk, family, ifindex);
        rc = genl_exchange(sk, connect, nullptr, nullptr);
    } else if (connect != nullptr) {
        nlmsg_free(connect);
    }
    nl_socket_free(sk);
    return rc;
}
