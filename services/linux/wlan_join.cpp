// SPDX-License-Identifier: ISC
// The linux board: the wireless client's interface (FW_WLAN_CLIENT_IF) is
// brought up and joins the open network through nl80211 (see
// wlan_connect.h), after leaving the one it was on. The kernel makes one
// attempt and gives up when it does not hear the access point, as at boot,
// right after the upstream access point or the client's radio came up: the
// join is asked for again until the client is associated
// (get_wlan_sta_connstate), a bounded number of times well within the
// init's deadline for a change.
#include "wlan_join.h"

#include "genl.h"
#include "wlan_connect.h"

#include <fwsys/fwcommon.h>

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string.h>

namespace {

constexpr char CLIENT_IF[] = FW_WLAN_CLIENT_IF;
constexpr int JOIN_TRIES = 4;
constexpr int JOIN_WAIT_MS = 5000;
constexpr int POLL_MS = 200;

bool associated_within(int ms)
{
    const timespec poll{0, POLL_MS * 1000000L};
    for (int waited = 0; waited < ms; waited += POLL_MS) {
        if (get_wlan_sta_connstate() == 1)
            return true;
        nanosleep(&poll, nullptr);
    }
    return get_wlan_sta_connstate() == 1;
}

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
        for (int tries = 1;; ++tries) {
            disconnect(sk, family, ifindex);
            rc = genl_exchange(sk, connect, nullptr, nullptr);
            if (rc < 0 || tries == JOIN_TRIES || associated_within(JOIN_WAIT_MS))
                break;
            connect = wlan_connect_request(family, ifindex, bssid, channel, ssid);
            if (connect == nullptr)
                break;
        }
    } else if (connect != nullptr) {
        nlmsg_free(connect);
    }
    nl_socket_free(sk);
    return rc;
}
