// SPDX-License-Identifier: ISC
// One poll of the watchdog at a time, against the fake platform and fake
// system calls: nothing sleeps, is killed or forks.
#include "watchdog.h"

#include "fake_wanwatch_os.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <string>
#include <vector>

namespace {

using calls = std::vector<std::string>;

// Arbitrary but distinct ids, so that a kill of the daemon and a wait for the child can't be
// mistaken for each other in the call log.
constexpr int PPPD_PID = 4100;
constexpr pid_t REDIAL_CHILD = 4242;
const std::string KILL_PPPD = "kill " + std::to_string(PPPD_PID) + " KILL";

// Fixture that scripts what a poll sees (port, connection, running daemon) and reads back the
// calls it made. The state under test is the global wanwatch; tests call watchdog_init to load its
// countdown before they poll.
class Poll : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, as the lines below install their own answers over the defaults.
        fake::reset();
        // A re-dial child that never runs: the tests that want it run it
        // themselves.
        fake::fw_os().pretend_fork = REDIAL_CHILD;
        // As at process start.
        wanwatch.redial_pending = 0;
        // wanwatch outlives a test, so a flag left set by an earlier case would change the next
        // one's first poll.
        wanwatch.redial_forced = 0;
        fake::state().pid_of = [](const char *name) { return std::string(name) == "pppd" ? PPPD_PID : 0; };
        set_port({1});
        set_connection(0);
    }

    // Successive readings of the port; the last one repeats.
    void set_port(std::deque<int> readings)
    {
        // The lambda owns the list and uses it up between calls: {0, 1} reads 0, then 1 from there
        // on. The list must not be empty.
        fake::state().wan_link_state = [r = std::move(readings)]() mutable {
            int v = r.front();
            if (r.size() > 1)
                r.pop_front();
            return v;
        };
    }

    void set_connection(int up)
    {
        fake::state().wan_link = [up](int) { return up; };
    }

    // The calls of one poll.
    calls poll()
    {
        // Drops the calls of set-up and earlier polls, so the result holds this poll's calls
        // alone.
        fake::calls().clear();
        wanwatch_poll();
        return fake::calls();
    }

    // A fork is the mark of a re-dial; the pppd kill is not, since polls without port link kill
    // too.
    static bool redialled(const calls &c)
    {
        return std::find(c.begin(), c.end(), "fork") != c.end();
    }

    // Polls finding the connection down, up to and including the one that
    // re-dials.
    int polls_to_redial()
    {
        // Leaves the connection down for the caller. The limit of 1000 polls turns a countdown
        // that never runs out into a result of -1 instead of an endless loop.
        set_connection(0);
        for (int n = 1; n <= 1000; ++n) {
            if (redialled(poll()))
                return n;
        }
        return -1;
    }
};

// The state before one poll, the exact calls expected from it, and the countdown and pending flag
// it must leave.
struct outcome_case {
    const char *what;
    std::deque<int> port;
    int forced;
    int connection;
    int countdown_before;
    int pending_before;
    bool pppd_runs;
    calls expected;
    int countdown_after;
    int pending_after;
};

// The countdown reload value of these cases is 6.
TEST_F(Poll, OutcomeFollowsPortConnectionFlagsAndCountdown)
{
    // With a reload value of 6, a connection that is up sets the countdown to 3, one found down
    // takes 2 to 1, and a forced or run-out re-dial puts back 6. A re-dial that was only pending
    // skips the kill and just counts down.
    const outcome_case cases[] = {
        {"port without link", {0}, 0, 0, 3, 0, true,
         {"sleep 1", "get_wan_link_state", "sleep 5", "get_wan_link_state", "pidof pppd", KILL_PPPD}, 6, 1},
        {"port without link, pppd not running", {0}, 0, 0, 3, 0, false,
         {"sleep 1", "get_wan_link_state", "sleep 5", "get_wan_link_state", "pidof pppd"}, 6, 1},
        {"port without link, forced: no sleep, no child", {0}, 1, 1, 3, 1, true,
         {"get_wan_link_state", "sleep 5", "get_wan_link_state", "pidof pppd", KILL_PPPD}, 6, 1},
        {"link back at the re-check, connection up", {0, 1}, 0, 1, 0, 0, true,
         {"sleep 1", "get_wan_link_state", "sleep 5", "get_wan_link_state", "check_wan_link 0"}, 3, 0},
        {"connection up keeps a pending re-dial", {1}, 0, 1, -5, 1, true,
         {"sleep 1", "get_wan_link_state", "check_wan_link 0"}, 3, 1},
        {"port state unreadable counts as link", {-1}, 0, 1, 2, 0, true,
         {"sleep 1", "get_wan_link_state", "check_wan_link 0"}, 3, 0},
        {"connection down, countdown left", {1}, 0, 0, 2, 0, true,
         {"sleep 1", "get_wan_link_state", "check_wan_link 0"}, 1, 0},
        {"connection down, countdown left, re-dial pending", {1}, 0, 0, 2, 1, true,
         {"sleep 1", "get_wan_link_state", "check_wan_link 0", "fork", "waitpid 4242"}, 1, 0},
        {"connection down, countdown run out", {1}, 0, 0, 0, 0, true,
         {"sleep 1", "get_wan_link_state", "check_wan_link 0", "pidof pppd", KILL_PPPD, "fork", "waitpid 4242"},
         6, 0},
        {"connection down, countdown below zero", {1}, 0, 0, -1, 0, false,
         {"sleep 1", "get_wan_link_state", "check_wan_link 0", "pidof pppd", "fork", "waitpid 4242"}, 6, 0},
        {"forced with the connection up", {1}, 1, 1, 4, 1, true,
         {"get_wan_link_state", "pidof pppd", KILL_PPPD, "fork", "waitpid 4242"}, 6, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework runs SetUp once per test, not per row, so it is called again here.
        // watchdog_init must precede the assignments below, because it overwrites the countdown.
        SetUp();
        watchdog_init("6");
        set_port(c.port);
        set_connection(c.connection);
        fake::state().pid_of = [&c](const char *) { return c.pppd_runs ? PPPD_PID : 0; };
        wanwatch.redial_countdown = c.countdown_before;
        wanwatch.redial_pending = c.pending_before;
        wanwatch.redial_forced = c.forced;

        EXPECT_EQ(poll(), c.expected);
        EXPECT_EQ(wanwatch.redial_countdown, c.countdown_after);
        EXPECT_EQ(wanwatch.redial_pending, c.pending_after);
        EXPECT_EQ(wanwatch.redial_forced, 0);
        EXPECT_EQ(wanwatch.redial_timeout, 6);
    }
}

// One countdown argument and the number of polls it takes to re-dial from each starting point.
struct series_case {
    const char *argument;
    int countdown_while_up;
    int first_after_up;     // polls finding the connection down until the re-dial
    int gaps_after_redial;  // the same after each re-dial
};

TEST_F(Poll, ConnectionStayingDownIsRedialledWhenTheCountdownRunsOut)
{
    // "30" counts 30 down to 0 in 30 polls and re-dials on the 31st; after an up connection it
    // starts from 15, hence 16. "-3" gives -2 while up, so the halving rounds down, where integer
    // division would give -1.
    const series_case cases[] = {
        {"30", 15, 16, 31},
        {"1", 0, 1, 2},
        {"0", 0, 1, 1},
        {"dial", 0, 1, 1},
        {"-3", -2, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        SetUp();
        watchdog_init(c.argument);
        // From start-up the countdown is the whole reload value.
        EXPECT_EQ(polls_to_redial(), c.gaps_after_redial);

        set_connection(1);
        // Two polls, to show that the countdown is set to half the reload value and not halved
        // again each time: "30" stays at 15.
        poll();
        poll();
        EXPECT_EQ(wanwatch.redial_countdown, c.countdown_while_up);
        EXPECT_EQ(polls_to_redial(), c.first_after_up);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(polls_to_redial(), c.gaps_after_redial);
    }
}

// The same on the 64-bit build machine and the 32-bit target.
TEST_F(Poll, CountdownTextReadsAsAtoiWithinTheRangeOfInt)
{
    // Values outside int stop at the nearest limit. Cut down to 32 bits, "4294967295" would turn
    // into -1 and re-dial at the first poll that finds the connection down.
    const std::pair<const char *, int> cases[] = {
        {"30", 30},
        {" -7", -7},
        {"12polls", 12},
        {"dial", 0},
        {"", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967295", INT_MAX},
        {"4294967296", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-4294967295", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto &[text, countdown] : cases) {
        SCOPED_TRACE(text);
        watchdog_init(text);
        EXPECT_EQ(wanwatch.redial_timeout, countdown);
        EXPECT_EQ(wanwatch.redial_countdown, countdown);
    }
    // A connection found down is given its countdown, not re-dialled at once.
    watchdog_init("4294967295");
    EXPECT_FALSE(redialled(poll()));
}

// With a reload value of 0 every poll that finds the connection down re-dials. The wait must be
// the last call of its poll, and the next one starts with its sleep.
TEST_F(Poll, RedialChildIsWaitedForBeforeTheNextPoll)
{
    watchdog_init("0");
    poll();
    const calls second = poll();
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[second.size() - 2], "fork");
    EXPECT_EQ(second.back(), "waitpid 4242");
    EXPECT_EQ(second.front(), "sleep 1");
}

// Follows the pending flag from the loss of link to the re-dial: set without link, kept while the
// connection is up, spent at the first poll that finds it down.
TEST_F(Poll, RedialAfterLossOfPortLinkWaitsForLinkAndAConnectionFoundDown)
{
    watchdog_init("10");
    set_port({0});
    for (int i = 0; i < 3; ++i) {
        const calls c = poll();
        EXPECT_EQ(std::count(c.begin(), c.end(), KILL_PPPD), 1);
        EXPECT_FALSE(redialled(c));
    }

    set_port({1});
    set_connection(1);
    EXPECT_FALSE(redialled(poll()));
    EXPECT_EQ(wanwatch.redial_pending, 1);
    // Half of 10, from the poll that found the connection up.
    EXPECT_EQ(wanwatch.redial_countdown, 5);

    // The polls without link killed the daemon; this one only re-dials.
    set_connection(0);
    // A pending re-dial doesn't reload the countdown: it goes from 5 to 4 as in any poll that
    // finds the connection down, and with the flag spent the next poll only counts.
    EXPECT_EQ(poll(), (calls{"sleep 1", "get_wan_link_state", "check_wan_link 0", "fork", "waitpid 4242"}));
    EXPECT_EQ(wanwatch.redial_countdown, 4);
    EXPECT_EQ(wanwatch.redial_pending, 0);
    EXPECT_FALSE(redialled(poll()));
}

TEST_F(Poll, SigusrDuringTheSleepRedialsInThatPollEvenWithTheConnectionUp)
{
    watchdog_init("8");
    set_connection(1);
    poll();
    // The request arrives inside the poll's own sleep, after the poll has begun unforced. So
    // "sleep 1" is still logged, but the connection check is skipped.
    fake::fw_os().on_sleep = [](unsigned) { request_redial(SIGUSR1); };

    EXPECT_EQ(poll(), (calls{"sleep 1", "get_wan_link_state", "pidof pppd", KILL_PPPD, "fork", "waitpid 4242"}));
    EXPECT_EQ(wanwatch.redial_countdown, 8);
    EXPECT_EQ(wanwatch.redial_forced, 0);
    EXPECT_EQ(wanwatch.redial_pending, 0);

    // Without this the hook would request a re-dial in every later poll that sleeps.
    fake::fw_os().on_sleep = [](unsigned) {};
    EXPECT_EQ(poll(), (calls{"sleep 1", "get_wan_link_state", "check_wan_link 0"}));
}

TEST_F(Poll, SigusrDuringTheRedialWaitRedialsAgainAtTheNextPollWithoutSleeping)
{
    watchdog_init("8");
    request_redial(SIGUSR1);
    // The second request comes while the first re-dial is being waited for, so a poll that cleared
    // the flag after the wait would lose it. The next poll shows it kept by leaving out "sleep 1".
    fake::wanwatch_os().on_waitpid = [] { request_redial(SIGUSR1); };
    set_connection(1);
    EXPECT_TRUE(redialled(poll()));
    fake::wanwatch_os().on_waitpid = [] {};
    EXPECT_EQ(poll(), (calls{"get_wan_link_state", "pidof pppd", KILL_PPPD, "fork", "waitpid 4242"}));
}

TEST_F(Poll, SigusrWithoutPortLinkIsKeptPendingUntilLinkAndAConnectionFoundDown)
{
    watchdog_init("8");
    set_port({0});
    request_redial(SIGUSR1);
    // A forced poll skips the one-second sleep but not the five seconds before the port is read
    // again. Still without link, it trades the forced flag for the pending one.
    EXPECT_EQ(poll(), (calls{"get_wan_link_state", "sleep 5", "get_wan_link_state", "pidof pppd", KILL_PPPD}));
    EXPECT_EQ(wanwatch.redial_forced, 0);
    EXPECT_EQ(wanwatch.redial_pending, 1);

    set_port({1});
    set_connection(1);
    EXPECT_EQ(poll(), (calls{"sleep 1", "get_wan_link_state", "check_wan_link 0"}));
    set_connection(0);
    EXPECT_TRUE(redialled(poll()));
}

TEST_F(Poll, SigusrDuringStartUpIsKeptForTheFirstPoll)
{
    // Comes before watchdog_init on purpose: initialising must set the countdown without clearing
    // the flags.
    request_redial(SIGUSR1);
    watchdog_init("8");
    set_connection(1);
    EXPECT_EQ(poll(), (calls{"get_wan_link_state", "pidof pppd", KILL_PPPD, "fork", "waitpid 4242"}));
    EXPECT_EQ(wanwatch.redial_countdown, 8);
}

TEST_F(Poll, FailedForkEndsTheWatchdogWithStatusOne)
{
    watchdog_init("0");
    // The countdown of 0 makes the very first poll fork, and that fork fails. The poll runs in a
    // process of its own, whose exit status and error output are checked.
    fake::fw_os().fork_failures = 1;
    EXPECT_EXIT(wanwatch_poll(), testing::ExitedWithCode(1), "^fork failed: .+\n$");
}

TEST_F(Poll, RedialChildExitsWithStatusZeroAndNeverPollsAgain)
{
    watchdog_init("0");
    // A fork result of 0 sends the poll down the child's path.
    fake::fw_os().pretend_fork = 0;
    for (const char *proto : {"pppoe", "pptp", "dhcp"}) {
        SCOPED_TRACE(proto);
        fake::state().nvram["wan_proto"] = proto;
        // Status 7 is reached only if wanwatch_poll returns, so status 0 shows that the child
        // ended inside it. Each run has its own process, so the countdown here is still 0 for the
        // next protocol.
        EXPECT_EXIT(
            {
                wanwatch_poll();
                exit(7);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
