// The service plug-in of the simulated router (/lib/services.so). The
// firmware's programs call its entries through liblauncher; the one they
// need is start_wan_redial, which dials the WAN again by starting the PPP
// daemon, here a stand-in.
#include "confstore.h"

#include <syslog.h>
#include <unistd.h>

extern "C" {

void start_wan_redial(void);

// Called in wanwatch's re-dial child, which ends as soon as this returns:
// the PPP daemon lives on as a child of process 1.
void start_wan_redial(void)
{
    const char *wan = nvram_get("wan_hwname");
    if (wan == nullptr)
        wan = "";
    // Logged before the fork, so that it comes before anything pppd logs.
    syslog(LOG_INFO, "wan_redial: starting pppd on %s", wan);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        execl(FW_ROUTER_PPPD, "pppd", wan, static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        syslog(LOG_ERR, "wan_redial: cannot start pppd");
}

}
