// The linux board: the wireless client's interface (FW_WLAN_CLIENT_IF) is
// brought up and joins the open network through nl80211, after leaving the
// one it was on. The store's values travel as the request's attributes,
// never on a command line, where an SSID such as "-w" would read as an
// option. The kernel only starts the connection: the association follows
// (get_wlan_sta_connstate tells when), or does not if the access point is
// not there.
#include "wlan_join.h"

#include "ether_text.h"
#include "genl.h"

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string.h>

namespace {

constexpr char CLIENT_IF[] = FW_WLAN_CLIENT_IF;
constexpr size_t SSID_MAX = 32;

// Centre frequency of a 2.4 or 5 GHz channel in MHz; -1 for other numbers.
int channel_mhz(int channel)
{
    if (channel >= 1 && channel <= 13)
        return 2407 + 5 * channel;
    if (channel == 14)
        return 2484;
    if (channel >= 32 && channel <= 184)
        return 5000 + 5 * channel;
    return -1;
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

struct join_request {
    unsigned int ifindex;
    unsigned char bssid[6];
    int mhz;
    const char *ssid;
};

// One acknowledged request for the client's interface: a disconnect, or
// with join a connect.
int request(nl_sock *sk, int family, uint8_t cmd, const join_request &join)
{
    nl_msg *msg = genl_request(family, cmd, 0);
    if (msg == nullptr)
        return -1;
    bool built = nla_put_u32(msg, NL80211_ATTR_IFINDEX, join.ifindex) == 0;
    if (built && cmd == NL80211_CMD_CONNECT)
        built = nla_put(msg, NL80211_ATTR_SSID, static_cast<int>(strlen(join.ssid)), join.ssid) == 0 &&
                nla_put_u32(msg, NL80211_ATTR_WIPHY_FREQ, static_cast<uint32_t>(join.mhz)) == 0 &&
                nla_put(msg, NL80211_ATTR_MAC, sizeof join.bssid, join.bssid) == 0;
    if (!built) {
        nlmsg_free(msg);
        return -1;
    }
    return genl_exchange(sk, msg, nullptr, nullptr);
}

} // namespace

int wlan_join(const char *bssid, int channel, const char *ssid)
{
    join_request join{0, {}, channel_mhz(channel), ssid};
    size_t ssid_len = strlen(ssid);
    if (join.mhz < 0 || ssid_len == 0 || ssid_len > SSID_MAX || !ether_text_parse(bssid, strlen(bssid), join.bssid) ||
        bring_up(CLIENT_IF) < 0)
        return -1;
    join.ifindex = if_nametoindex(CLIENT_IF);
    nl_sock *sk = join.ifindex != 0 ? genl_open() : nullptr;
    if (sk == nullptr)
        return -1;
    int family = genl_ctrl_resolve(sk, NL80211_GENL_NAME);
    int rc = -1;
    if (family > 0) {
        request(sk, family, NL80211_CMD_DISCONNECT, join); // fails when not joined: nothing to leave
        rc = request(sk, family, NL80211_CMD_CONNECT, join);
    }
    nl_socket_free(sk);
    return rc;
}
