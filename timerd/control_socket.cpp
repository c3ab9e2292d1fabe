// SPDX-License-Identifier: ISC
#include "control_socket.h"

#include "timerproc.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One buffer for the whole process: a payload handed to a control handler
// is valid only until the next datagram.
struct ipc_buffer {
    timerproc_msg hdr;
    unsigned char payload[TIMERPROC_PAYLOAD_MAX];
};
static_assert(offsetof(ipc_buffer, payload) == sizeof(timerproc_msg));
static_assert(sizeof(ipc_buffer) == TIMERPROC_BUF_SIZE);

ipc_buffer ipc_buf;

// Senders run as the daemon's user: the socket file is made srw-------
// whatever umask the daemon inherited, and made so by bind itself, leaving
// no moment in which others could send.
constexpr mode_t SOCKET_UMASK = 0177;

} // namespace

int open_control_socket()
{
    unlink(TIMERPROC_SOCKET);
    const int sock = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (sock < 0) {
        perror("AF_UNIX socket");
        return -1;
    }
    sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, TIMERPROC_SOCKET, sizeof addr.sun_path);
    const mode_t inherited = umask(SOCKET_UMASK);
    const int bound = bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    umask(inherited);
    // A daemon that nobody can reach would look like one that runs.
    if (bound < 0) {
        perror("timerd: bind " TIMERPROC_SOCKET);
        close(sock);
        return -1;
    }
    return sock;
}

void receive_control(int sock)
{
    // A datagram shorter than the header then reads as one announcing no
    // payload, and fails the length test below.
    memset(&ipc_buf.hdr, 0, sizeof ipc_buf.hdr);
    const ssize_t got = recvfrom(sock, &ipc_buf, sizeof ipc_buf, 0, nullptr, nullptr);
    if (got < 0)
        return;
    // In 64 bits: a payload_len near 2^32 must not wrap into a short length.
    const uint64_t needed = sizeof ipc_buf.hdr + static_cast<uint64_t>(ipc_buf.hdr.payload_len);
    if (static_cast<uint64_t>(got) < needed || ipc_buf.hdr.id == 0)
        return;
    ipcproc(&ipc_buf.hdr, ipc_buf.hdr.id, ipc_buf.payload, ipc_buf.hdr.payload_len);
}
