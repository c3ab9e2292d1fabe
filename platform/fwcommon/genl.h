// Generic netlink requests through libmnl: one request, its replies.
#pragma once

#include <libmnl/libmnl.h>

#include <cstdint>

// Room for one batch of replies. A dump's message that does not fit fails
// the exchange (ENOSPC) rather than being read cut short.
constexpr size_t genl_buffer_size = 16384;

// A generic netlink socket bound to a port of its own, closed on exec; null
// with errno set on failure.
mnl_socket *genl_open();

// Starts a request for command cmd of family in buf (a dump with
// NLM_F_DUMP, else acknowledged) for the caller to add attributes to.
nlmsghdr *genl_request(void *buf, uint16_t family, uint8_t cmd, uint16_t flags);

// Sends req and hands every reply message to cb (which may be null) until
// the acknowledgement or the end of the dump. 0, or -1 with errno set: the
// kernel's error, or that of the socket.
int genl_exchange(mnl_socket *nl, nlmsghdr *req, mnl_cb_t cb, void *data);

// The command in the generic netlink header of a message; 0 when the
// message is too short to hold one.
uint8_t genl_command(const nlmsghdr *nlh);

// Attributes by type for mnl_attr_parse with genl_keep_attr: slots[0..max]
// start null; a type above max (newer than this code) is skipped.
struct genl_attr_table {
    const nlattr **slots;
    uint16_t max;
};
int genl_keep_attr(const nlattr *attr, void *table);
