/* SPDX-License-Identifier: ISC */
// The re-dial child: prepares the configured WAN protocol for a new
// connection and starts the service "wan_redial".
#pragma once

constexpr char PPP_DAEMON_NAME[] = "pppd";
constexpr char PPP_LINK_FILE[] = "/tmp/ppp/link";
constexpr char REDIAL_SERVICE[] = "wan_redial";

// The child's work after the fork; the caller then exits with status 0.
// "pppoe" and "pptp" are re-dialled, any other protocol is left alone.
void redial_child();
