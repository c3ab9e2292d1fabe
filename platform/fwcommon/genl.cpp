/*
 * Carries one generic netlink request at a time over a libmnl socket. The caller opens the socket,
 * starts a message in its own buffer, appends attributes and hands it to the exchange, which
 * receives until the kernel ends the reply. Replies are matched by port and by a sequence number
 * from a counter that all sockets share without a lock.
 */
#include "genl.h"

#include <linux/genetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

unsigned int last_seq;

} // namespace

mnl_socket *genl_open()
{
    mnl_socket *nl = mnl_socket_open2(NETLINK_GENERIC, SOCK_CLOEXEC);
    if (nl == nullptr)
        return nullptr;
    if (mnl_socket_bind(nl, 0, MNL_SOCKET_AUTOPID) < 0) {
        int saved = errno;
        mnl_socket_close(nl);
        errno = saved;
        return nullptr;
    }
    return nl;
}

nlmsghdr *genl_request(void *buf, uint16_t family, uint8_t cmd, uint16_t flags)
{
    nlmsghdr *nlh = mnl_nlmsg_put_header(buf);
    nlh->nlmsg_type = family;
    // Without the acknowledgement, a command that sends no reply would leave genl_exchange
    // waiting; a dump has its own end message.
    nlh->nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | ((flags & NLM_F_DUMP) != 0 ? flags : flags | NLM_F_ACK));
    nlh->nlmsg_seq = ++last_seq;
    auto *genl = static_cast<genlmsghdr *>(mnl_nlmsg_put_extra_header(nlh, sizeof(genlmsghdr)));
    genl->cmd = cmd;
    genl->version = 1;
    return nlh;
}

int genl_exchange(mnl_socket *nl, nlmsghdr *req, mnl_cb_t cb, void *data)
{
    if (mnl_socket_sendto(nl, req, req->nlmsg_len) < 0)
        return -1;
    const unsigned int portid = mnl_socket_get_portid(nl);
    char buf[genl_buffer_size];
    for (;;) {
        ssize_t n = mnl_socket_recvfrom(nl, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        int r = mnl_cb_run(buf, static_cast<size_t>(n), req->nlmsg_seq, portid, cb, data);
        // A value above MNL_CB_STOP means more is to come. A callback that returns MNL_CB_STOP
        // also ends the exchange, with success.
        if (r <= MNL_CB_STOP)
            return r == MNL_CB_STOP ? 0 : -1;
    }
}

uint8_t genl_command(const nlmsghdr *nlh)
{
    if (mnl_nlmsg_get_payload_len(nlh) < sizeof(genlmsghdr))
        return 0; // no command is 0
    return static_cast<const genlmsghdr *>(mnl_nlmsg_get_payload(nlh))->cmd;
}

// The slots point into the message, so they are good only while its buffer is. A repeated type
// keeps the last attribute.
int genl_keep_attr(const nlattr *attr, void *table)
{
    auto *t = static_cast<genl_attr_table *>(table);
    if (mnl_attr_type_valid(attr, t->max) >= 0)
        t->slots[mnl_attr_get_type(attr)] = attr;
    return MNL_CB_OK;
}
