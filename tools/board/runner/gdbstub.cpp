// SPDX-License-Identifier: ISC
#include "gdbstub.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

// Monotonic seconds, so a change of the wall clock neither stretches nor cuts short a deadline
// computed from them.
double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Frames data as $data#xx, where xx is the byte sum modulo 256 in hex: "c" goes out as "$c#63".
// The stub's acknowledgement isn't awaited here; read_packet skips it on the way to the next
// reply. A short write counts as failure.
int send_packet(int fd, const std::string &data)
{
    unsigned sum = 0;
    for (char c : data)
        sum += static_cast<unsigned char>(c);
    char tail[4];
    snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    std::string packet = "$" + data + tail;
    return write(fd, packet.data(), packet.size()) == ssize_t(packet.size()) ? 0 : -1;
}

// The next packet's data, acknowledged; acks and anything outside a
// packet are skipped. False after seconds.
bool read_packet(int fd, double seconds, std::string *data)
{
    // One deadline covers the wait for the whole packet, so stray bytes can't keep extending it.
    double deadline = now() + seconds;
    std::string got;
    bool inside = false;
    for (;;) {
        double left = deadline - now();
        pollfd p{fd, POLLIN, 0};
        // The added millisecond rounds up: with 0.4 ms left, poll waits 1 ms instead of spinning
        // on a zero timeout.
        if (left <= 0 || poll(&p, 1, int(left * 1000) + 1) <= 0)
            return false;
        char c;
        // Read byte by byte so that nothing beyond this packet is taken from the socket; a
        // following packet stays there for the next call.
        if (read(fd, &c, 1) != 1)
            return false;
        if (!inside) {
            inside = c == '$';
            got.clear();
        } else if (c != '#') {
            got += c;
        } else {
            // The two checksum digits are consumed here, so the next call starts after them.
            char sum[2];
            for (char &s : sum) {
                if (read(fd, &s, 1) != 1)
                    return false;
            }
            if (write(fd, "+", 1) != 1)
                return false;
            *data = got;
            return true;
        }
    }
}

// Sends data and matches only the start of the reply: "T" accepts "T05thread:01;", while an error
// such as "E01" or an empty reply fails.
bool command(int fd, const std::string &data, const std::string &want)
{
    std::string reply;
    return send_packet(fd, data) == 0 && read_packet(fd, 10, &reply) && reply.rfind(want, 0) == 0;
}

} // namespace

int gdb_connect(const std::string &path, double seconds)
{
    double deadline = now() + seconds;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    while (now() < deadline) {
        // Each attempt gets a fresh socket, since one whose connect failed can't be relied on for
        // another try.
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
            return fd;
        close(fd);
        usleep(100000);
    }
    return -1;
}

int gdb_break_at(int fd, uint32_t address)
{
    // qemu stops the board when the debugger connects, and answers an
    // interrupt with a stop reply only when the board was running: the
    // stop is asked for, and its reply taken if any, before asking why
    // the board stands.
    std::string reply;
    // The interrupt is a bare byte, sent without the packet framing.
    if (write(fd, "\x03", 1) != 1)
        return -1;
    // The result is ignored on purpose: a board that already stood sends nothing, which costs the
    // two seconds.
    read_packet(fd, 2, &reply);
    if (!command(fd, "?", "T") && reply.rfind("T", 0) != 0)
        return -1;
    char set[48];
    // Length 4 is one MIPS instruction: address 0x80123456 gives "Z0,80123456,4".
    snprintf(set, sizeof set, "Z0,%x,4", address);
    return command(fd, set, "OK") ? gdb_continue(fd) : -1;
}

int gdb_pass(int fd, uint32_t address)
{
    // Continued on the breakpoint's own address, qemu stops there again:
    // the instruction is stepped without it first.
    char clear[48], set[48];
    snprintf(clear, sizeof clear, "z0,%x,4", address);
    snprintf(set, sizeof set, "Z0,%x,4", address);
    // The order matters and each step needs the one before: breakpoint out, one instruction
    // stepped, breakpoint back, then on. The board must be standing at address when this is
    // called.
    return command(fd, clear, "OK") && command(fd, "s", "T") && command(fd, set, "OK") ? gdb_continue(fd) : -1;
}

// False also covers a closed connection or a packet that is no stop reply, so callers can poll it
// with short waits.
bool gdb_stopped(int fd, double seconds)
{
    std::string reply;
    return read_packet(fd, seconds, &reply) && !reply.empty() && (reply[0] == 'T' || reply[0] == 'S');
}

int gdb_continue(int fd)
{
    // No reply is read: the stub answers only at the next stop, and that answer is left for
    // gdb_stopped.
    return send_packet(fd, "c");
}

void gdb_close(int fd)
{
    if (fd >= 0)
        close(fd);
}

uint32_t kernel_symbol(const std::string &kernel, const std::string &name)
{
    std::string cmd = "nm '" + kernel + "' 2>/dev/null";
    FILE *nm = popen(cmd.c_str(), "r");
    if (nm == nullptr)
        return 0;
    char line[512];
    uint32_t address = 0;
    while (address == 0 && fgets(line, sizeof line, nm) != nullptr) {
        char sym[256], type[4];
        unsigned long value;
        // Matches lines like "80123456 T name". Undefined symbols have no address column and so
        // fail the scan; the name must match in full, and the first match ends the loop.
        if (sscanf(line, "%lx %3s %255s", &value, type, sym) == 3 && name == sym)
            address = uint32_t(value);
    }
    pclose(nm);
    return address;
}
