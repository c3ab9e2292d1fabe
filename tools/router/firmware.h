/* SPDX-License-Identifier: ISC */
// The simulated router's board in the firmware's init: what process 1 does
// at power-on and at each boot of the simulated router, and what the
// simulator reads of the firmware's state.
#pragma once

#include <string>

#include <sys/types.h>

struct init_core;

struct router_settings {
    std::string countdown; // wanwatch's one argument; empty: as its declaration says
    std::string pppd;      // path of the stand-in PPP daemon
    std::string root;      // the firmware root
};

// The init with the simulated board, its signals caught; -1 on failure.
int firmware_setup(const router_settings &settings);
init_core *firmware_init();

// Power-on: the store from the factory defaults, the world, then a boot.
// 0, or -1 when the router cannot run.
int power_on();

// Stops every process for good.
void power_off();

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
