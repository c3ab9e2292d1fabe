#include "firmware.h"

#include "board.h"
#include "daemons.h"
#include "init_loop.h"
#include "procs.h"
#include "store.h"
#include "timeline.h"

#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

router_settings settings;
std::string factory;
int completed_boots;

std::string named(const std::string &name, pid_t pid)
{
    return name + "[" + std::to_string(pid) + "]";
}

// The sender may be gone by the time its signal is read.
std::string sender_name(pid_t sender)
{
    std::string name = comm_of(sender);
    return name.empty() ? "pid " + std::to_string(sender) + " (ended since)" : named(name, sender);
}

// The wireless client is told to join the access point the store names.
void configure_client()
{
    std::string bssid = store_value("apselect");
    int channel = atoi(store_value("apcli_channel").c_str());
    note("init", "wireless client: join \"" + store_value("apcli_ssid") + "\" " + bssid + " on channel " +
                     std::to_string(channel));
    board_client_join(bssid, channel);
}

void start(const std::string &name, const std::vector<std::string> &argv)
{
    pid_t pid = start_program(name, argv);
    if (pid < 0)
        note("init", "cannot start " + join_args(argv));
    else if (argv.size() > 1)
        note("init", "started " + named(name, pid) + ": " + name + " " +
                         join_args(std::vector<std::string>(argv.begin() + 1, argv.end())));
    else
        note("init", "started " + named(name, pid));
}

void boot()
{
    note("init", "booting");
    configure_client();
    // The WAN is dialled at boot; after that the watchdog keeps it up.
    start("pppd", {settings.pppd, store_value("wan_hwname")});
    start("timerd", {"timerd"});
    start("wanwatch", {"wanwatch", settings.countdown});
    start("buttond", {"buttond"});
    ++completed_boots;
    note("init", "boot " + std::to_string(completed_boots) + " complete");
}

} // namespace

int power_on(const router_settings &s)
{
    settings = s;
    note("init", "power on: the configuration store gets the factory defaults");
    if (store_restore() < 0)
        return -1;
    factory = store_show();
    // The access point to follow is where the factory configuration says.
    if (board_create(store_value("wan_hwname"), store_value("apcli_ssid"), atoi(store_value("apcli_channel").c_str())) < 0)
        return -1;
    boot();
    return 0;
}

void apply_action(pid_t sender)
{
    std::string action = store_value("action_service");
    note("init", "SIGUSR1 from " + sender_name(sender) + ": action_service=" + action);
    if (action == "apselect") {
        note("init", "apply apselect");
        configure_client();
    } else {
        note("init", "nothing to apply for \"" + action + "\"");
    }
}

void reboot(pid_t sender)
{
    note("init", "SIGTERM from " + sender_name(sender) + ": reboot");
    note("init", "stopping all processes");
    stop_all_processes();
    // A program that kept asking for the reboot is gone now.
    int more = drop_pending(SIGTERM);
    if (more > 0)
        note("init", "dropped a reboot request sent before the stop");
    boot();
}

void power_off()
{
    note("init", "power off");
    stop_all_processes();
}

void process_ended(pid_t pid, const char *name, int status)
{
    note("init", named(name[0] != '\0' ? name : "process", pid) + " " + describe_status(status));
}

int boots()
{
    return completed_boots;
}

const std::string &factory_store()
{
    return factory;
}

bool wan_connection_up()
{
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    ifreq ifr {};
    strcpy(ifr.ifr_name, "ppp0");
    bool up = ioctl(sock, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags & IFF_UP) != 0;
    up = up && ioctl(sock, SIOCGIFADDR, &ifr) == 0 && ifr.ifr_addr.sa_family == AF_INET;
    close(sock);
    return up;
}

pid_t daemon_pid(const std::string &name)
{
    std::vector<pid_t> pids = pids_named(name);
    return pids.empty() ? 0 : *std::min_element(pids.begin(), pids.end());
}

pid_t ppp_daemon_pid()
{
    std::vector<pid_t> pids = pids_named("pppd");
    return pids.empty() ? 0 : *std::max_element(pids.begin(), pids.end());
}
