// SPDX-License-Identifier: ISC
// The sending side of timerd's control protocol.
#include "exported.h"

#include <fwsys/timerproc_msg.h>

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string.h>

// Success means only that the whole datagram was handed to the socket; no answer is read.
int ipc_send_timerproc_def(int id, unsigned int interval, unsigned int flags, unsigned int param,
                           unsigned int reserved)
{
    timerproc_msg msg;
    msg.reserved = reserved;
    msg.id = id;
    // The masks keep each argument inside its own bits of the control word: bits of interval or
    // param that do not fit are dropped without an error.
    msg.control = (interval & TIMERPROC_INTERVAL_MASK) |
                  ((param << TIMERPROC_PARAM_SHIFT) & TIMERPROC_PARAM_MASK) | (flags & TIMERPROC_FLAGS_MASK);
    msg.payload_len = 0;

    sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sizeof counts the terminating NUL, so a path that passes is copied with its terminator.
    static_assert(sizeof TIMERPROC_SOCKET <= sizeof addr.sun_path);
    memcpy(addr.sun_path, TIMERPROC_SOCKET, sizeof TIMERPROC_SOCKET);

    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ssize_t sent;
    do
        sent = sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    while (sent < 0 && errno == EINTR);
    // close may overwrite the errno that sendto left for the caller.
    int saved = errno;
    close(fd);
    errno = saved;
    return sent == static_cast<ssize_t>(sizeof msg) ? 0 : -1;
}
