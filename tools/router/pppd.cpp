// SPDX-License-Identifier: ISC
// pppd: a stand-in PPP daemon for the simulated router. It takes the real
// daemon's command line, of which it reads only the PPPoE plug-in's device
// word "nic-IF", waits for the carrier of that WAN port, then brings up "ppp0"
// with documentation addresses for as long as it lives. The interface is a
// non-persistent tun device, so it vanishes with the process, as a real
// link does when its daemon is killed.
#include <errno.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

constexpr char LINK_IF[] = "ppp0";
constexpr char LOCAL_ADDR[] = "192.0.2.2";
constexpr char REMOTE_ADDR[] = "192.0.2.1";
constexpr char LINK_FILE[] = "/tmp/ppp/link";
constexpr char DEVICE_PREFIX[] = "nic-";
constexpr size_t DEVICE_PREFIX_LEN = sizeof DEVICE_PREFIX - 1;

// The WAN port of the device word, nullptr when there is none. The user
// name is a value from the store and may look like a device: skipped.
const char *wan_port(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "user") == 0)
            ++i;
        else if (strncmp(argv[i], DEVICE_PREFIX, DEVICE_PREFIX_LEN) == 0 && argv[i][DEVICE_PREFIX_LEN] != '\0')
            return argv[i] + DEVICE_PREFIX_LEN;
    }
    return nullptr;
}

bool has_carrier(const char *ifname)
{
    char path[64];
    snprintf(path, sizeof path, "/sys/class/net/%s/carrier", ifname);
    FILE *f = fopen(path, "re");
    if (f == nullptr)
        return false;
    int c = fgetc(f);
    fclose(f);
    return c == '1';
}

int set_addr(int sock, unsigned long request, const char *addr)
{
    ifreq ifr {};
    strcpy(ifr.ifr_name, LINK_IF);
    sockaddr_in sin {};
    sin.sin_family = AF_INET;
    inet_pton(AF_INET, addr, &sin.sin_addr);
    memcpy(&ifr.ifr_addr, &sin, sizeof sin);
    return ioctl(sock, request, &ifr);
}

// Returns the tun descriptor that keeps the link, or -1.
int bring_up_link()
{
    int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0)
        return -1;
    ifreq ifr {};
    strcpy(ifr.ifr_name, LINK_IF);
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (ioctl(tun, TUNSETIFF, &ifr) < 0 || sock < 0 || set_addr(sock, SIOCSIFADDR, LOCAL_ADDR) < 0 ||
        set_addr(sock, SIOCSIFDSTADDR, REMOTE_ADDR) < 0 || ioctl(sock, SIOCGIFFLAGS, &ifr) < 0) {
        close(tun);
        if (sock >= 0)
            close(sock);
        return -1;
    }
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    int rc = ioctl(sock, SIOCSIFFLAGS, &ifr);
    close(sock);
    if (rc < 0) {
        close(tun);
        return -1;
    }
    return tun;
}

void write_link_file()
{
    mkdir("/tmp/ppp", 0755);
    FILE *f = fopen(LINK_FILE, "we");
    if (f != nullptr) {
        fprintf(f, "%s\n", LINK_IF);
        fclose(f);
    }
}

int terminated(int sig)
{
    syslog(LOG_INFO, "terminating on signal %d", sig);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    openlog("pppd", LOG_PID, LOG_DAEMON);
    const char *wan = wan_port(argc, argv);
    if (wan == nullptr) {
        syslog(LOG_ERR, "usage: pppd [OPTION...] nic-WAN-INTERFACE [OPTION...]");
        return 2;
    }
    // Taken synchronously: the daemon only ever waits.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    if (!has_carrier(wan)) {
        syslog(LOG_INFO, "waiting for the carrier of %s", wan);
        const timespec poll_interval{0, 200000000};
        while (!has_carrier(wan)) {
            int sig = sigtimedwait(&stop, nullptr, &poll_interval);
            if (sig > 0)
                return terminated(sig);
        }
    }
    int tun = bring_up_link();
    if (tun < 0) {
        syslog(LOG_ERR, "cannot bring up %s: %s", LINK_IF, strerror(errno));
        return 1;
    }
    write_link_file();
    syslog(LOG_INFO, "%s up over %s: local %s, remote %s", LINK_IF, wan, LOCAL_ADDR, REMOTE_ADDR);
    int sig;
    while ((sig = sigwaitinfo(&stop, nullptr)) < 0) {
    }
    return terminated(sig);
}
