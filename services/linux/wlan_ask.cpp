// SPDX-License-Identifier: ISC
// The linux board: the wireless client's interface (FW_WLAN_CLIENT_IF) is
// brought up and joins the open network through nl80211 (see
// wlan_connect.h), after leaving the one it was on. The kernel makes one
// attempt and gives up when it does not hear the access point, as at boot,
// right after the upstream access point or the client's radio came up:
// the join rule (join_rule.h) asks again.
#include "wlan_ask.h"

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

// The kernel's authentication and association with an access point that
// is on the air take well under this.
const int WLAN_ASSOCIATE_MS = 5000;

wlan_ask_result wlan_ask(const wlan_target &target)
{
    const unsigned int ifindex = if_nametoindex(CLIENT_IF);
    nl_sock *sk = ifindex != 0 ? genl_open() : nullptr;
    if (sk == nullptr)
        return WLAN_ASK_FAILED;
    const int family = genl_ctrl_resolve(sk, NL80211_GENL_NAME);
    // Values the request cannot carry are refused before anything is done.
    nl_msg *connect =
        family > 0 ? wlan_connect_request(family, ifindex, target.bssid, target.channel, target.ssid) : nullptr;
    wlan_ask_result result = family > 0 && connect == nullptr ? WLAN_ASK_REFUSED : WLAN_ASK_FAILED;
    if (connect != nullptr && bring_up(CLIENT_IF) == 0) {
        disconnect(sk, family, ifindex);
        if (genl_exchange(sk, connect, nullptr, nullptr) == 0)
            result = WLAN_ASKED;
    } else if (connect != nullptr) {
        nlmsg_free(connect);
    }
    nl_socket_free(sk);
    return result;
}
