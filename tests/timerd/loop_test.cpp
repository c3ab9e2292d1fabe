// SPDX-License-Identifier: ISC
// The daemon's start-up clock and one pass of its main loop, with a scripted
// clock and wait: which passes tick and which hand a datagram on.
#include "fake_platform.h"
#include "fake_timerd_os.h"
#include "loop.h"
#include "timerproc.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int TICK_PROBE = 21;    // armed to run at every tick
constexpr int MESSAGE_PROBE = 22; // its own handler counts its datagrams

timerproc tick_probe;
timerproc message_probe;
int ticks;
int messages;

int count_tick(timerproc *)
{
    ++ticks;
    return 0;
}

int count_message(timerproc_msg *, int, void *, unsigned, timerproc *)
{
    ++messages;
    return 0;
}

void make_probe(timerproc *rec, int id)
{
    memset(rec, 0, sizeof *rec);
    rec->id = id;
    rec->proc = count_tick;
}

} // namespace

int timerproc_init_misc()
{
    make_probe(&tick_probe, TICK_PROBE);
    make_probe(&message_probe, MESSAGE_PROBE);
    message_probe.ipc_handler = count_message;
    if (register_timerproc(&tick_probe) != 0)
        return -1;
    return register_timerproc(&message_probe);
}

namespace {

TEST(StartClock, IsSetTo1976AndGivesTheLastTick)
{
    fake::reset();
    fake::timerd_os().now = 1700000000;
    timerd.last_tick = 0;
    set_start_clock();
    EXPECT_EQ(fake::calls(), std::vector<std::string>{"settimeofday 218160000 0"});
    EXPECT_EQ(timerd.last_tick, 218160000);
}

// The daemon just started, with the tick probe armed to run at every tick.
class Loop : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        timerd.last_tick = fake::timerd_os().now;
        ticks = 0;
        messages = 0;
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, ends), 0);
        ASSERT_EQ(timerproc_init(), 0);
        timerproc_msg arm{0, TICK_PROBE, TIMERPROC_IMMEDIATE | TIMERPROC_REPEAT | 1, 0};
        ASSERT_EQ(ipcproc(&arm, TICK_PROBE, nullptr, 0), 0);
    }

    void TearDown() override
    {
        close(ends[0]);
        close(ends[1]);
    }

    // One pass a second after the previous one, whose wait ends as given;
    // a wait that finds the socket readable finds a datagram there.
    void pass(int wait)
    {
        fake::timerd_os().now += 1;
        fake::timerd_os().waits.push_back(wait);
        if (wait > 0) {
            const timerproc_msg msg{0, MESSAGE_PROBE, 0, 0};
            ASSERT_EQ(send(ends[1], &msg, sizeof msg, 0), static_cast<ssize_t>(sizeof msg));
        }
        serve_pass(ends[0]);
    }

    int ends[2] = {-1, -1};
};

TEST_F(Loop, OnlyAQuietSecondTicks)
{
    const struct {
        const char *what;
        int wait;
        int ticks;
        int messages;
    } cases[] = {
        {"a quiet second", 0, 1, 0},
        {"a signal, as when a child ends", -1, 0, 0},
        {"a datagram", 1, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        pass(c.wait);
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(Loop, DatagramsEverySecondHoldTheTickOff)
{
    for (int i = 0; i < 10; ++i)
        pass(1);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(messages, 10);
    // The first quiet second comes more than 2 s after the last tick: the
    // clock counts as having jumped and every armed procedure waits a full
    // interval more.
    pass(0);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(tick_probe.base_time, fake::timerd_os().now);
    pass(0);
    EXPECT_EQ(ticks, 1);
}

} // namespace
