// The linux board: the wireless client's interface (FW_WLAN_CLIENT_IF) is
// brought up and joins the open network with iw, after leaving the one it
// was on. iw only asks the kernel to connect: the association follows
// (get_wlan_sta_connstate tells when), or does not if the access point is
// not there.
#include "wlan_join.h"

#include "fwcommon.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdio.h>
#include <string.h>

namespace {

constexpr char CLIENT_IF[] = FW_WLAN_CLIENT_IF;
constexpr char IW[] = FW_IW;
constexpr int IW_TIMEOUT_SECONDS = 10;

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

bool ran_ok(const char *const argv[])
{
    int status = _evalvfork(argv, nullptr, IW_TIMEOUT_SECONDS);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int wlan_join(const char *bssid, int channel, const char *ssid)
{
    int mhz = channel_mhz(channel);
    char freq[16];
    snprintf(freq, sizeof freq, "%d", mhz);
    if (mhz < 0 || bring_up(CLIENT_IF) < 0)
        return -1;
    const char *leave[] = {IW, "dev", CLIENT_IF, "disconnect", nullptr};
    ran_ok(leave); // fails when not joined: nothing to leave
    const char *join[] = {IW, "dev", CLIENT_IF, "connect", ssid, freq, bssid, nullptr};
    return ran_ok(join) ? 0 : -1;
}
