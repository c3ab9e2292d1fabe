/* SPDX-License-Identifier: ISC */
// Generic netlink requests through libnl's genl part: one request, its
// replies.
#pragma once

#include <netlink/genl/genl.h>

#include <stdint.h>

// A generic netlink socket on a port of its own (closed on exec), which
// reads messages of any size; null on failure.
nl_sock *genl_open();

// A request for command cmd of family (a dump with NLM_F_DUMP, else
// acknowledged) for the caller to add attributes to; null on failure.
nl_msg *genl_request(int family, uint8_t cmd, int flags);

// Sends req (and frees it) and hands every reply message to cb (which may
// be null) until the acknowledgement or the end of the dump. 0, or -1 with
// errno set: the kernel's error, or EIO when the socket failed.
int genl_exchange(nl_sock *sk, nl_msg *req, nl_recvmsg_msg_cb_t cb, void *data);

// The command in the generic netlink header of a message; 0 when the
// message is too short to hold one.
uint8_t genl_command(const nlmsghdr *nlh);

// The attributes of a message after its generic netlink header, by type
// into tb[0..max] (later types are skipped), each checked against
// policy[0..max]; false when an attribute does not match its policy or the
// message is too short.
bool genl_attributes(const nlmsghdr *nlh, nlattr **tb, int max, const nla_policy *policy);
