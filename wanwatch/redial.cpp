// SPDX-License-Identifier: ISC
#include "redial.h"

#include <fwsys/confstore.h>
#include <fwsys/fwcommon.h>
#include <fwsys/launcher.h>
#include "os.h"

#include <signal.h>

namespace {

// Every process of a PPTP connection: the daemon, the tunnel and the
// tunnel's listener.
constexpr const char *PPTP_PROCESS_NAMES[] = {PPP_DAEMON_NAME, "pptp", "listen"};

void redial_pptp()
{
    // A host route to the server through the WAN port would carry the new
    // tunnel's traffic the old way: drop it before dialling.
    const char *ifname = nvram_get("wan_hwname");
    const char *server = nvram_get("pptp_server_ipaddr");
    if (is_route_exist(ifname, server, nullptr, nullptr, 0)) {
        ifname = nvram_get("wan_hwname");
        server = nvram_get("pptp_server_ipaddr");
        route_del(ifname, 0, server, nullptr, nullptr);
    }
    os_unlink(PPP_LINK_FILE);
    for (const char *name : PPTP_PROCESS_NAMES) {
        if (pidof(name) > 0)
            killall(name, SIGKILL);
    }
    start_service(REDIAL_SERVICE);
}

} // namespace

void redial_child()
{
    if (nvram_match("wan_proto", "pppoe")) {
        os_unlink(PPP_LINK_FILE);
        start_service(REDIAL_SERVICE);
    } else if (nvram_match("wan_proto", "pptp")) {
        redial_pptp();
    }
}
