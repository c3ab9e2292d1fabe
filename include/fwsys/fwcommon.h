/* SPDX-License-Identifier: ISC */
/* libfwcommon: the firmware support library.
 * Wireless client state, access-point scan, hardware-address text, names of
 * wireless configuration variables, the sending side of timerd's control
 * protocol, WAN port and connection state, routes, processes by name, the
 * reset button, the gate for button actions and running a command.
 * Functions return -1 (or another negative value) on failure. */
#ifndef FWCOMMON_H
#define FWCOMMON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One access point found by a scan. Layout fixed, do not change. */
struct wlan_cell_info {
    unsigned char bssid[6]; /* 0xFF in bssid[0] marks an empty entry */
    char ssid[34];          /* NUL-terminated; at most 32 bytes of name */
    int32_t channel;        /* host byte order */
    unsigned char reserved[56];
};

#define WLAN_SCAN_NOT_READY (-2)
#define ETHER_TEXT_SIZE 24

/* 1 when the wireless client is connected to its upstream access point,
 * 0 when not, -1 when the state cannot be read. On the simulated board the
 * state is the board file "wlan_sta" (see the README). */
int get_wlan_sta_connstate(void);

/* Fills one entry per access point found, at most count, from the start of
 * table; other entries are left untouched. Returns the number of entries
 * filled (> 0), WLAN_SCAN_NOT_READY while results are not ready, 0 when none
 * was found and -1 on failure; only a result > 0 writes into table. On the
 * simulated board the scan is the board file "scan" (see the README). */
int get_wlan_cell_info(struct wlan_cell_info *table, int count);

/* Writes the text form of a 6-byte address into buf (at least
 * ETHER_TEXT_SIZE bytes): upper-case hex, colon-separated, such as
 * "02:1A:2B:3C:4D:5E". Returns buf. */
char *ether_etoa(const unsigned char *addr, char *buf);

/* Name of the configuration variable holding parameter param of wireless
 * interface unit, such as "wl0_ssid". The text stays valid until the next
 * call. Null for a null param, a negative unit or a name over 63 bytes. */
const char *wl_param(int unit, const char *param);

/* Sends one control datagram to timerd at TIMERPROC_SOCKET, without
 * payload. The control word is made of interval (bits 0-15; 0 stops,
 * 0xFFFF runs once), flags (TIMERPROC_IMMEDIATE, _FORK, _REPEAT; only bits
 * 24-31 are taken) and param (bits 16-23); reserved goes into the header's
 * reserved word. Each part is cut to its field. So
 * ipc_send_timerproc_def(11, 0, 0, 1, 0) stops procedure 11. Returns 0 when
 * the datagram was sent, -1 when no daemon listens (errno ENOENT or
 * ECONNREFUSED) or the send failed (errno tells why). */
int ipc_send_timerproc_def(int id, unsigned int interval, unsigned int flags,
                           unsigned int param, unsigned int reserved);

/* Carrier of the WAN port, the interface named by "wan_hwname", from
 * /sys/class/net/<if>/carrier: 1 with link, 0 without (also while the
 * interface is administratively down or does not exist), -1 when
 * "wan_hwname" is unset or no interface name, or the carrier cannot be
 * read. */
int get_wan_link_state(void);

/* 1 when WAN connection unit is up, 0 when down. "Up" means the interface
 * "ppp<unit>" exists, is administratively up and has an IPv4 address. */
int check_wan_link(int unit);

/* Non-zero when the kernel's routing table (of this network namespace) has
 * a route to dest (an IPv4 address or network) on interface ifname, and,
 * where given, with that gateway, netmask and metric (null or 0: any). A
 * null ifname or dest means no route. */
int is_route_exist(const char *ifname, const char *dest, const char *gateway,
                   const char *netmask, int metric);

/* Deletes the route to dest on ifname (gateway, netmask, metric as for
 * is_route_exist). Returns 0 when deleted, -1 otherwise; a null ifname or
 * dest deletes nothing. */
int route_del(const char *ifname, int metric, const char *dest,
              const char *gateway, const char *netmask);

/* Process id of a running process whose name (/proc/PID/comm) is exactly
 * name, or 0 when none runs, -1 on error (null or empty name, no /proc).
 * The kernel keeps 15 bytes of a name, so a longer name never matches; a
 * process that has ended but is not yet reaped does not count. */
int pidof(const char *name);

/* Sends sig to every running process named name (as for pidof) except the
 * caller. Returns the number of processes signalled, -1 on error. */
int killall(const char *name, int sig);

/* 1 while the reset button is pressed, 0 while released, -1 when the
 * button cannot be read. */
int get_reset_button_state(void);

/* 0 when a button action may go ahead; 1 while another action (such as a
 * firmware upgrade) holds the action lock, an exclusive flock(2) on the file
 * FW_ACTION_LOCK (a build-time path, /var/run/fwaction.lock by default);
 * -1 when the lock cannot be tested. A missing file means no action. */
int check_action(void);

/* Runs argv[0] (searched in PATH) with argv in a child made with vfork and
 * waits for it. When output is not null, the child's standard output and
 * error go to that file (created with mode 0600 or truncated). When timeout
 * is greater than 0, a child still running after that many seconds is
 * killed with SIGKILL (and reaped). The command starts with no signal
 * blocked and the caller's handlers back at their defaults (ignored signals
 * stay ignored), as with posix_spawn. Returns the child's wait status (exit
 * status 127 when the command or the output file could not be opened), or
 * -1 when no child could be made or it could not be waited for. */
int _evalvfork(const char *const argv[], const char *output, int timeout);

#ifdef __cplusplus
}
static_assert(__builtin_offsetof(wlan_cell_info, bssid) == 0);
static_assert(__builtin_offsetof(wlan_cell_info, ssid) == 6);
static_assert(__builtin_offsetof(wlan_cell_info, channel) == 40);
static_assert(sizeof(wlan_cell_info) == 100);
#endif

#endif
