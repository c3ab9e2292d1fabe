// SPDX-License-Identifier: ISC
// A stand-in for the log daemon, installed as "syslogd" in the test's
// PATH: it says how it was started, serves /dev/log and writes each
// message on its standard output, the console.
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    printf("syslogd: started with");
    for (int i = 1; i < argc; ++i)
        printf(" %s", argv[i]);
    printf("\n");
    fflush(stdout);
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/log");
    unlink(addr.sun_path);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        perror("syslogd: /dev/log");
        return 1;
    }
    char msg[1024];
    ssize_t n;
    while ((n = recv(fd, msg, sizeof msg - 1, 0)) >= 0) {
        msg[n] = '\0';
        printf("syslogd: %s\n", msg);
        fflush(stdout);
    }
    return 1;
}
