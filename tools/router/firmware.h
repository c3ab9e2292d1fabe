// What process 1 does for the firmware: the first power-on, each boot, the
// changes it is asked to apply and the reboots.
#pragma once

#include <string>

#include <sys/types.h>

struct router_settings {
    std::string countdown; // wanwatch's one argument
    std::string pppd;      // path of the stand-in PPP daemon
};

// Power-on: the store from the factory defaults, the board, then a boot.
// 0, or -1 when the router cannot run.
int power_on(const router_settings &settings);

// SIGUSR1: applies the change named in "action_service".
void apply_action(pid_t sender);

// SIGTERM: stops everything and boots again.
void reboot(pid_t sender);

void power_off();

// A process was reaped.
void process_ended(pid_t pid, const char *name, int status);

// How many boots have completed.
int boots();

// The store as it was right after the factory defaults were loaded.
const std::string &factory_store();

// The WAN connection as the firmware sees it: ppp0 up with an IPv4 address.
bool wan_connection_up();

// The running daemon of that name (the oldest process of the name): 0 when
// none runs.
pid_t daemon_pid(const std::string &name);

// The PPP daemon that holds the link: the newest one, as an older one may
// still be dying of a kill. 0 when none runs.
pid_t ppp_daemon_pid();
