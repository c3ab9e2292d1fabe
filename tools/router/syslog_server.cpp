// SPDX-License-Identifier: ISC
#include "syslog_server.h"

#include "event_loop.h"
#include "timeline.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char DEV_LOG[] = "/dev/log";
constexpr size_t STAMP_LEN = 16; // "Nov 30 00:00:05 "

// Tests the length first, so that the indexes stay in bounds, and then only the separators:
// letters and digits are not checked.
bool looks_like_stamp(const std::string &s, size_t at)
{
    return s.size() >= at + STAMP_LEN && s[at + 3] == ' ' && s[at + 6] == ' ' && s[at + 9] == ':' &&
           s[at + 12] == ':' && s[at + 15] == ' ';
}

const char *severity_name(int priority)
{
    static const char *const names[] = {"emerg", "alert", "crit", "err", "warning", "notice", "info", "debug"};
    // The low three bits are the severity, so the index stays within 0 to 7: priority 30 is 3 * 8
    // + 6 and gives "info".
    return names[priority & 7];
}

void receive(int fd)
{
    char buf[2048];
    ssize_t n;
    // MSG_DONTWAIT makes recv fail once the queue is empty, which ends the loop instead of
    // blocking the event loop.
    while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
        std::string text(buf, static_cast<size_t>(n));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
            text.pop_back();
        syslog_entry e = parse_syslog(text);
        std::string what = e.message;
        if (e.priority >= 0 && (e.priority & 7) != 6) // info is the usual; say so when it is not
            what = std::string("[") + severity_name(e.priority) + "] " + what;
        note(e.ident.empty() ? "syslog" : e.ident, what);
    }
}

} // namespace

syslog_entry parse_syslog(const std::string &datagram)
{
    syslog_entry e{-1, "", datagram};
    if (datagram.empty() || datagram[0] != '<')
        return e;
    size_t close = datagram.find('>');
    // The index of '>' allows one to three digits: it is 2 in "<6>" and 4 in "<191>".
    if (close == std::string::npos || close < 2 || close > 4)
        return e;
    e.priority = atoi(datagram.c_str() + 1);
    size_t at = close + 1;
    e.message = datagram.substr(at);
    if (!looks_like_stamp(datagram, at))
        return e;
    at += STAMP_LEN;
    size_t colon = datagram.find(": ", at);
    size_t space = datagram.find(' ', at);
    // A space before the colon means that the text has no ident, and the message then keeps its
    // timestamp. In "pppd[42]: up" the colon is at 8 and the space at 9, so the ident is "pppd".
    if (colon == std::string::npos || space < colon)
        return e;
    std::string ident = datagram.substr(at, colon - at);
    size_t bracket = ident.find('[');
    if (bracket != std::string::npos)
        ident.resize(bracket);
    e.ident = ident;
    e.message = datagram.substr(colon + 2);
    return e;
}

int syslog_serve()
{
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, DEV_LOG);
    // bind fails when the path exists, so a socket left by an earlier run has to go first.
    unlink(DEV_LOG);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
        perror(DEV_LOG);
        return -1;
    }
    // Sending to a Unix socket needs write permission on its file, and bind applies the umask;
    // this lets programs of any user log.
    chmod(DEV_LOG, 0666);
    watch_fd(fd, receive);
    return 0;
}
