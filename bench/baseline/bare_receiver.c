// SPDX-License-Identifier: ISC
/* The least a receiver on timerd's socket does: select with the daemon's
 * one-second timeout, and recvfrom into a buffer of the daemon's size. */
#include <fwsys/timerproc_msg.h>

#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(void)
{
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, TIMERPROC_SOCKET, sizeof addr.sun_path - 1);
    unlink(TIMERPROC_SOCKET);
    int sock = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (sock < 0 || bind(sock, (struct sockaddr *)&addr, sizeof addr) < 0)
        return 1;
    static unsigned char buf[TIMERPROC_BUF_SIZE];
    for (;;) {
        struct timeval timeout = {1, 0};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(sock, &readable);
        if (select(sock + 1, &readable, NULL, NULL, &timeout) > 0)
            recvfrom(sock, buf, sizeof buf, 0, NULL, NULL);
    }
}
