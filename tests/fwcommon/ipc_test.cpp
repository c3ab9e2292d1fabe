// SPDX-License-Identifier: ISC
// The control datagram as timerd receives it, from the library and from
// timerctl, and the text forms of addresses and variable names.
#include "fw_test.h"
#include <fwsys/fwcommon.h>
#include <fwsys/timerproc_msg.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The header's words in the byte order of the processor the test runs on:
// big-endian on the router.
std::vector<unsigned char> header_bytes(uint32_t reserved, int32_t id, uint32_t control, uint32_t len)
{
    std::vector<unsigned char> out;
    // The order of the list is the order of the words in the datagram. A negative id goes out as
    // its two's complement, so -3 becomes 0xFFFFFFFD.
    for (uint32_t w : {reserved, static_cast<uint32_t>(id), control, len}) {
        for (int i = 0; i < 4; ++i) {
            // The word 0x00010000 comes out as 0, 1, 0, 0 on a big-endian processor and as 0, 0,
            // 1, 0 on a little-endian one.
            int shift = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<unsigned char>(w >> shift));
        }
    }
    return out;
}

// timerd's side of the socket.
class Daemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A socket file left by an earlier run would make bind fail, even with no process behind
        // it.
        unlink(TIMERPROC_SOCKET);
        fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strcpy(addr.sun_path, TIMERPROC_SOCKET);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    }
    void TearDown() override
    {
        // Tests that play a dead daemon have closed the socket themselves and set fd to -1.
        if (fd >= 0)
            close(fd);
        // Closing a Unix socket does not remove its file.
        unlink(TIMERPROC_SOCKET);
    }
    // The datagrams queued so far; the sender has returned, so nothing more
    // is on its way.
    std::vector<std::vector<unsigned char>> received()
    {
        std::vector<std::vector<unsigned char>> all;
        // The extra 64 bytes let an overlong datagram show its real length; recv would silently
        // cut it to the size of the buffer.
        unsigned char buf[TIMERPROC_BUF_SIZE + 64];
        ssize_t n;
        // MSG_DONTWAIT makes recv return -1 once the queue is empty, where it would otherwise
        // block. An empty datagram returns 0 and is still collected.
        while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) >= 0)
            all.emplace_back(buf, buf + n);
        return all;
    }
    int fd = -1;
};

TEST_F(Daemon, LibrarySendsTheHeaderInHostOrder)
{
    struct send_case {
        int id;
        unsigned interval, flags, param, reserved;
        std::vector<unsigned char> expected;
    };
    // The control word has the flags in its top byte, the parameter in the next and the interval
    // in the low 16 bits: 0xC000000A is fork and repeat, parameter 0, interval 10. In the case
    // with id -3, interval 0x12345 keeps 0x2345, parameter 0x1FF keeps 0xFF, and the flags have
    // nothing in their top byte, which gives 0x00FF2345.
    const std::vector<send_case> cases = {
        // WlanTrack's stop message: interval 0 disarms, whatever the rest.
        {11, 0, 0, 1, 0, header_bytes(0, 11, 0x00010000, 0)},
        {11, 10, TIMERPROC_FORK | TIMERPROC_REPEAT, 0, 0, header_bytes(0, 11, 0xC000000A, 0)},
        {5, TIMERPROC_ONCE, TIMERPROC_IMMEDIATE, 0x12, 7, header_bytes(7, 5, 0x2012FFFF, 0)},
        // Out-of-range parts are cut to their fields.
        {-3, 0x12345, 0x00FFFFFF, 0x1FF, 0xFFFFFFFF, header_bytes(0xFFFFFFFF, -3, 0x00FF2345, 0)},
        {0x7FFFFFFF, 1, 0xFFFFFFFF, 0, 0, header_bytes(0, 0x7FFFFFFF, 0xFF000001, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ipc_send_timerproc_def(c.id, c.interval, c.flags, c.param, c.reserved), 0);
        auto got = received();
        // Fatal, because the next line reads the first datagram.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.expected);
    }
    // The literal bytes on the router, for the stop message.
    if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
        // header_bytes supplies the expected values above, so here it is itself checked against
        // bytes written out by hand.
        EXPECT_EQ(header_bytes(0, 11, 0x00010000, 0),
                  (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 11, 0, 1, 0, 0, 0, 0, 0, 0}));
    }
}

TEST_F(Daemon, NoListenerIsAFailure)
{
    close(fd); // the socket file stays: a daemon that has died
    // Keeps TearDown from closing the same descriptor number a second time.
    fd = -1;
    EXPECT_EQ(ipc_send_timerproc_def(11, 0, 0, 1, 0), -1);
    // The two errors tell the cases apart: a socket file with nobody behind it refuses the
    // connection, while a missing file is not found.
    EXPECT_EQ(errno, ECONNREFUSED);
    unlink(TIMERPROC_SOCKET);
    EXPECT_EQ(ipc_send_timerproc_def(11, 0, 0, 1, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Daemon, TimerctlSendsOneDatagramOrRefuses)
{
    struct tool_case {
        std::vector<std::string> args;
        int status;
        std::vector<unsigned char> expected; // empty: nothing sent
    };
    // Intervals run from 1 to 65534, because 0 would disarm the timer and 65535 is the value that
    // --once sends. Parameter 200 is 0xC8, hence 0x20C80005 together with --immediate. A negative
    // id needs -- in front of it, or it is taken for an option. Ids have to be whole decimal
    // numbers that fit an int and are not 0. Exactly one of --interval, --once and stop may be
    // given, and stop takes no other option.
    const std::vector<tool_case> cases = {
        {{"11", "--interval", "10", "--fork", "--repeat"}, 0, header_bytes(0, 11, 0xC000000A, 0)},
        {{"11", "--once", "--immediate"}, 0, header_bytes(0, 11, 0x2000FFFF, 0)},
        {{"11", "--once", "--fork"}, 0, header_bytes(0, 11, 0x4000FFFF, 0)},
        {{"7", "--interval", "5", "--param", "200", "--immediate"}, 0, header_bytes(0, 7, 0x20C80005, 0)},
        {{"--fork", "--interval", "3", "11"}, 0, header_bytes(0, 11, 0x40000003, 0)},
        {{"11", "--interval", "65534"}, 0, header_bytes(0, 11, 0x0000FFFE, 0)},
        {{"11", "--interval", "1", "--param", "0"}, 0, header_bytes(0, 11, 0x00000001, 0)},
        {{"11", "stop"}, 0, header_bytes(0, 11, 0, 0)},
        {{"--", "-4", "stop"}, 0, header_bytes(0, -4, 0, 0)},
        {{"11", "--interval=5", "--param=7"}, 0, header_bytes(0, 11, 0x00070005, 0)},
        {{"2147483647", "stop"}, 0, header_bytes(0, 2147483647, 0, 0)},
        {{}, 2, {}},
        {{"11"}, 2, {}},
        {{"0", "stop"}, 2, {}},
        {{"abc", "stop"}, 2, {}},
        {{"11x", "stop"}, 2, {}},
        {{"2147483648", "stop"}, 2, {}},
        {{"11", "--interval"}, 2, {}},
        {{"11", "--interval", "0"}, 2, {}},
        {{"11", "--interval", "65535"}, 2, {}},
        {{"11", "--interval", "-5"}, 2, {}},
        {{"11", "--interval", "ten"}, 2, {}},
        {{"11", "--interval", "5", "--once"}, 2, {}},
        {{"11", "--interval", "5", "stop"}, 2, {}},
        {{"11", "--once", "--repeat"}, 2, {}},
        {{"11", "stop", "--fork"}, 2, {}},
        {{"11", "stop", "--param", "1"}, 2, {}},
        {{"11", "stop", "extra"}, 2, {}},
        {{"11", "start"}, 2, {}},
        {{"11", "--once", "--param", "256"}, 2, {}},
        {{"11", "--once", "--param"}, 2, {}},
        {{"11", "--once", "--bogus"}, 2, {}},
        {{"-4", "stop"}, 2, {}},
        {{"11", "--fork=1", "--once"}, 2, {}},
    };
    for (const auto &c : cases) {
        std::string shown;
        for (const auto &a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> argv = {TIMERCTL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(fwtest::run(argv, &out, &err), c.status);
        // timerctl has exited by now, so whatever it sent is already queued on the socket.
        auto got = received();
        // Refused command lines must send nothing at all and must point the user to --help.
        if (c.expected.empty()) {
            EXPECT_TRUE(got.empty());
            EXPECT_NE(err.find("timerctl: "), std::string::npos) << err;
            EXPECT_NE(err.find("--help"), std::string::npos) << err;
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], c.expected);
            // A successful call is silent on both streams.
            EXPECT_EQ(out + err, "");
        }
    }
}

TEST_F(Daemon, TimerctlHelpAndMissingDaemon)
{
    std::string out, err;
    EXPECT_EQ(fwtest::run({TIMERCTL_PATH, "--help"}, &out, &err), 0);
    // rfind with position 0 can only match at the very start, so this tests that the output begins
    // with the usage line.
    EXPECT_EQ(out.rfind("usage: timerctl ID --interval N", 0), 0u) << out;
    EXPECT_NE(out.find("Exit status"), std::string::npos);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(received().empty());

    close(fd);
    fd = -1;
    // Status 1 means that the command line was right but no daemon took the message; wrong usage
    // gives 2.
    EXPECT_EQ(fwtest::run({TIMERCTL_PATH, "11", "stop"}, &out, &err), 1);
    EXPECT_EQ(err, "timerctl: no timerd is listening on /tmp/ipc_timerproc\n");
    unlink(TIMERPROC_SOCKET);
    // With the socket file gone as well, the user sees the same message, although the library
    // reports a different errno for the two cases.
    EXPECT_EQ(fwtest::run({TIMERCTL_PATH, "11", "--once"}, &out, &err), 1);
    EXPECT_EQ(err, "timerctl: no timerd is listening on /tmp/ipc_timerproc\n");
}

TEST(Names, EtherTextIsUpperCaseWithColons)
{
    struct ether_case {
        unsigned char addr[6];
        const char *text;
    };
    const ether_case cases[] = {
        {{0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, "02:1A:2B:3C:4D:5E"},
        {{0, 0, 0, 0, 0, 0}, "00:00:00:00:00:00"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "FF:FF:FF:FF:FF:FF"},
        {{0xa0, 0x0b, 0xc0, 0x0d, 0xe0, 0x0f}, "A0:0B:C0:0D:E0:0F"},
    };
    for (const auto &c : cases) {
        char buf[ETHER_TEXT_SIZE + 8];
        // The filling makes a write past the end of the text visible in the check of buf[18].
        memset(buf, '#', sizeof buf);
        // The function returns the caller's buffer, so the result lives only as long as that
        // buffer does.
        EXPECT_EQ(ether_etoa(c.addr, buf), buf);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[18], '#'); // 17 characters and the NUL, nothing more
    }
}

// The unit number stands between "wl" and the underscore and may have more than one digit. A null
// name, a negative unit and a name of 100 characters give null, so callers get no shortened name
// that could match another variable.
TEST(Names, WirelessParameterNames)
{
    EXPECT_STREQ(wl_param(0, "ssid"), "wl0_ssid");
    EXPECT_STREQ(wl_param(0, "channel"), "wl0_channel");
    EXPECT_STREQ(wl_param(1, "ssid"), "wl1_ssid");
    EXPECT_STREQ(wl_param(12, "hwaddr"), "wl12_hwaddr");
    EXPECT_EQ(wl_param(0, nullptr), nullptr);
    EXPECT_EQ(wl_param(-1, "ssid"), nullptr);
    EXPECT_EQ(wl_param(0, std::string(100, 'p').c_str()), nullptr);
}

} // namespace
