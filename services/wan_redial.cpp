// SPDX-License-Identifier: ISC
// start_wan_redial: dials the WAN connection again. wanwatch calls it in its
// re-dial child, which ends as soon as this returns, so the PPP daemon is
// started detached and lives on as a child of process 1.
#include "child_setup.h"
#include "ppp_secrets.h"
#include "services.h"

#include <fwsys/confstore.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

namespace {

constexpr char PPPD[] = FW_PPPD;
constexpr char PPPD_PLUGIN[] = FW_PPPD_PLUGIN;
constexpr char SECRETS_DIR[] = FW_PPP_SECRETS_DIR;
constexpr size_t NIC_SIZE = 32;

const char *store_text(const char *name)
{
    const char *value = nvram_get(name);
    return value != nullptr ? value : "";
}

// The daemon starts as a fresh process would, as the init's children do:
// default signal handling, nothing blocked, its own session, the standard
// streams on /dev/null, and none of the re-dial child's other descriptors.
[[noreturn]] void exec_detached(char *const argv[])
{
    child_new_session();
    int null_fd = open("/dev/null", O_WRONLY);
    child_streams(null_fd, null_fd);
    close_from(3);
    execv(argv[0], argv);
    _exit(127);
}

int start_pppoe()
{
    const char *wan = store_text("wan_hwname");
    const char *user = store_text("pppoe_username");
    char nic[NIC_SIZE];
    if (wan[0] == '\0' || snprintf(nic, sizeof nic, "nic-%s", wan) >= static_cast<int>(sizeof nic)) {
        syslog(LOG_ERR, "wan_redial: no usable WAN port in wan_hwname");
        return -1;
    }
    if (ppp_write_secrets(SECRETS_DIR, user, store_text("pppoe_passwd")) < 0) {
        syslog(LOG_ERR, "wan_redial: cannot write the PPP secrets: %m");
        return -1;
    }
    // Every value from the store is one argument of its own, so none can
    // add options; the password is only in the secrets files.
    const char *argv[] = {PPPD,  "plugin", PPPD_PLUGIN, nic,   "user", user, "unit",
                          "0",   "nodetach", "noauth", "defaultroute", "noipdefault",
                          "lcp-echo-interval", "2", "lcp-echo-failure", "3", "mtu", "1492",
                          "mru", "1492", nullptr};
    syslog(LOG_INFO, "wan_redial: starting pppd on %s", wan);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        exec_detached(const_cast<char *const *>(argv));
    if (pid < 0) {
        syslog(LOG_ERR, "wan_redial: cannot start pppd: %m");
        return -1;
    }
    return 0;
}

} // namespace

extern "C" void start_wan_redial(void)
{
    if (nvram_match("wan_proto", "pppoe")) {
        start_pppoe();
        return;
    }
    // The board carries no PPTP client.
    syslog(LOG_ERR, "wan_redial: WAN protocol \"%s\" is not supported", store_text("wan_proto"));
}
