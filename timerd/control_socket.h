/* SPDX-License-Identifier: ISC */
// The daemon's control socket: datagrams from other processes that arm,
// re-arm and stop timer procedures. The daemon never answers.
#pragma once

// Removes any file at the socket's path and binds a fresh socket there,
// writable by the daemon's user only. The descriptor, or -1 when no socket
// can be made ("AF_UNIX socket: REASON" on standard error) or bound
// ("timerd: bind PATH: REASON").
int open_control_socket();

// Receives one datagram and hands it to its procedure when it is whole and
// names one; anything else is dropped without a trace.
void receive_control(int sock);
