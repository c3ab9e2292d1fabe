// SPDX-License-Identifier: ISC
#include "genl.h"

#include <errno.h>

namespace {

// The exchange's end: 1 while replies are awaited, 0 once acknowledged or
// done, a negative errno from the kernel.
int on_error(sockaddr_nl *, nlmsgerr *err, void *state)
{
    *static_cast<int *>(state) = err->error < 0 ? err->error : -EIO;
    // Stopping here hands control back to the loop in genl_exchange, which ends because state is
    // no longer positive.
    return NL_STOP;
}

int on_end(nl_msg *, void *state)
{
    *static_cast<int *>(state) = 0;
    return NL_STOP;
}

} // namespace

nl_sock *genl_open()
{
    nl_sock *sk = nl_socket_alloc();
    if (sk == nullptr)
        return nullptr;
    if (genl_connect(sk) < 0) {
        nl_socket_free(sk);
        return nullptr;
    }
    // A dump's message larger than a page is read whole, never cut short.
    nl_socket_enable_msg_peek(sk);
    return sk;
}

nl_msg *genl_request(int family, uint8_t cmd, int flags)
{
    nl_msg *msg = nlmsg_alloc();
    if (msg == nullptr)
        return nullptr;
    // Only a dump ends with a finish message. Any other request must ask for an acknowledgement,
    // or genl_exchange would wait for an end that never comes.
    if ((flags & NLM_F_DUMP) == 0)
        flags |= NLM_F_ACK;
    if (genlmsg_put(msg, NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, flags, cmd, 0) == nullptr) {
        nlmsg_free(msg);
        return nullptr;
    }
    return msg;
}

int genl_exchange(nl_sock *sk, nl_msg *req, nl_recvmsg_msg_cb_t cb, void *data)
{
    nl_cb *handlers = nl_cb_alloc(NL_CB_DEFAULT);
    int sent = handlers != nullptr ? nl_send_auto(sk, req) : -1;
    // The request is freed whether or not it was sent, even when no handlers could be allocated,
    // so callers must not touch req afterwards.
    nlmsg_free(req);
    if (sent < 0) {
        if (handlers != nullptr)
            nl_cb_put(handlers);
        errno = EIO;
        return -1;
    }
    int state = 1;
    nl_cb_err(handlers, NL_CB_CUSTOM, on_error, &state);
    nl_cb_set(handlers, NL_CB_ACK, NL_CB_CUSTOM, on_end, &state);
    // A dump ends through this handler, any other request through the acknowledgement above; both
    // set state to 0.
    nl_cb_set(handlers, NL_CB_FINISH, NL_CB_CUSTOM, on_end, &state);
    if (cb != nullptr)
        nl_cb_set(handlers, NL_CB_VALID, NL_CB_CUSTOM, cb, data);
    while (state > 0) {
        // The second test keeps a result already stored by a handler: nl_recvmsgs can also return
        // an error after on_error ran, and -EIO would then hide the kernel's own code.
        if (nl_recvmsgs(sk, handlers) < 0 && state > 0)
            state = -EIO;
    }
    nl_cb_put(handlers);
    if (state < 0) {
        // A state of -EBUSY becomes errno EBUSY, which scan_progress takes to mean that a scan is
        // already running.
        errno = -state;
        return -1;
    }
    return 0;
}

uint8_t genl_command(const nlmsghdr *nlh)
{
    if (!genlmsg_valid_hdr(const_cast<nlmsghdr *>(nlh), 0))
        return 0; // no command is 0
    return static_cast<const genlmsghdr *>(nlmsg_data(nlh))->cmd;
}

bool genl_attributes(const nlmsghdr *nlh, nlattr **tb, int max, const nla_policy *policy)
{
    return genlmsg_parse(const_cast<nlmsghdr *>(nlh), 0, tb, max, const_cast<nla_policy *>(policy)) == 0;
}
