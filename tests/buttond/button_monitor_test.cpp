// SPDX-License-Identifier: ISC
// The monitor's tick, driven directly: the support library is the recording
// fake and the interval timer a model whose ticks the tests deliver.
#include "button_monitor.h"
#include "fake_buttond_os.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using calls = std::vector<std::string>;

const std::string READ = "get_reset_button_state";
const std::string GATE = "check_action";
const std::string TO_TIMING = "setitimer 0 100000 0 100000";
const std::string TO_IDLE = "setitimer 0 500000 0 500000";
const std::string STOP_TIMER = "setitimer 0 0 0 0";
const std::string REBOOT_MESSAGE = "write_stderr Reboot\n";
const std::string RESTORE_MESSAGE = "write_stderr Restore to factory default.\n";
const std::string SIGTERM_TO_INIT = "kill 1 TERM";

class ButtonMonitor : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        fake::buttond_os().period_usec = IDLE_PERIOD_USEC;
        monitor.button_pressed = 0;
        monitor.press_count = 0;
    }

    // One tick with the button reading `button` and the gate answering
    // `gate`; returns the calls it made.
    calls tick(int button, int gate = 0)
    {
        fake::calls().clear();
        fake::state().reset_button_state = [button] { return button; };
        fake::state().action_check = [gate] { return gate; };
        period_check(SIGALRM);
        return fake::calls();
    }
};

// One row of the tick table: the state before, what the board and the gate
// answer, the calls made and the state after.
struct tick_case {
    const char *name;
    int32_t pressed, count;
    int button, gate;
    calls made;
    int32_t pressed_after, count_after;
};

TEST_F(ButtonMonitor, EachTickFollowsTheTable)
{
    const tick_case cases[] = {
        {"idle sees a press", 0, 0, 1, 0, {READ, TO_TIMING}, 1, 0},
        {"idle, button up", 0, 0, 0, 0, {READ}, 0, 0},
        {"idle, button unreadable", 0, 0, -1, 0, {READ}, 0, 0},
        {"idle, only exactly 1 is down", 0, 0, 2, 0, {READ}, 0, 0},
        {"timing, first counted tick", 1, 0, 1, 0, {READ}, 1, 1},
        {"timing, count 40 is still short", 1, 39, 1, 0, {READ}, 1, 40},
        {"timing, count 41 restores",
         1, 40, 1, 0,
         {READ, GATE, RESTORE_MESSAGE, STOP_TIMER, "_evalvfork nvram restore", SIGTERM_TO_INIT},
         1, 41},
        {"timing, count 41 refused", 1, 40, 1, 1, {READ, GATE, TO_IDLE}, 0, 0},
        {"timing, count 41 refused by an error", 1, 40, 1, -1, {READ, GATE, TO_IDLE}, 0, 0},
        {"timing, release reboots", 1, 5, 0, 0, {READ, GATE, REBOOT_MESSAGE, SIGTERM_TO_INIT}, 1, 5},
        {"timing, unreadable counts as release", 1, 5, -1, 0, {READ, GATE, REBOOT_MESSAGE, SIGTERM_TO_INIT}, 1, 5},
        {"timing, release refused", 1, 5, 0, 1, {READ, GATE, TO_IDLE}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        monitor.button_pressed = c.pressed;
        monitor.press_count = c.count;
        EXPECT_EQ(tick(c.button, c.gate), c.made);
        EXPECT_EQ(monitor.button_pressed, c.pressed_after);
        EXPECT_EQ(monitor.press_count, c.count_after);
    }
}

TEST_F(ButtonMonitor, RestoreRunsNvramRestoreWithoutOutputFileOrTimeout)
{
    monitor.button_pressed = 1;
    monitor.press_count = LONG_PRESS_TICKS - 1;
    tick(1);
    EXPECT_EQ(fake::state().evalvfork_output, "(null)");
    EXPECT_EQ(fake::state().evalvfork_timeout, 0);
}

// The reboot follows the restore command whatever its end; only an end
// other than exit status 0 (the wait status _evalvfork returns, -1 when no
// child ran) is told.
TEST_F(ButtonMonitor, AFailedRestoreIsToldBeforeTheReboot)
{
    const std::string RESTORE_FAILED = "write_stderr Restore failed\n";
    const struct {
        const char *what;
        int status;
        calls after_command;
    } cases[] = {
        {"exit status 0", 0, {SIGTERM_TO_INIT}},
        {"exit status 1", 1 << 8, {RESTORE_FAILED, SIGTERM_TO_INIT}},
        {"not found (127)", 127 << 8, {RESTORE_FAILED, SIGTERM_TO_INIT}},
        {"killed", SIGKILL, {RESTORE_FAILED, SIGTERM_TO_INIT}},
        {"no child", -1, {RESTORE_FAILED, SIGTERM_TO_INIT}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        monitor.button_pressed = 1;
        monitor.press_count = LONG_PRESS_TICKS - 1;
        fake::state().evalvfork = [&c](const char *const *) { return c.status; };
        calls expected = {READ, GATE, RESTORE_MESSAGE, STOP_TIMER, "_evalvfork nvram restore"};
        expected.insert(expected.end(), c.after_command.begin(), c.after_command.end());
        EXPECT_EQ(tick(1), expected);
    }
}

// The board over time: whether the button is down at a moment, in
// milliseconds since the monitor started.
using board = std::function<bool(long ms)>;

board held(long from_ms, long until_ms)
{
    return [=](long ms) { return ms >= from_ms && ms < until_ms; };
}

// Runs the monitor from its start for `ms` milliseconds of a modelled
// ITIMER_REAL: each tick comes one period after the previous one, with the
// period the last tick left. Returns every effect but the reads of the
// button and the gate, each prefixed by the time of its tick.
calls run_for(long ms, const board &button, const std::function<int()> &gate = [] { return 0; })
{
    calls effects;
    fake::state().action_check = gate;
    for (long now = 0; fake::buttond_os().period_usec != 0;) {
        now += fake::buttond_os().period_usec / 1000;
        if (now > ms)
            break;
        fake::calls().clear();
        fake::state().reset_button_state = [&button, now] { return button(now) ? 1 : 0; };
        period_check(SIGALRM);
        for (const auto &call : fake::calls()) {
            if (call != READ && call != GATE)
                effects.push_back(std::to_string(now) + " " + call);
        }
    }
    return effects;
}

TEST_F(ButtonMonitor, PressBetweenTwoIdleTicksIsNotSeen)
{
    EXPECT_EQ(run_for(3000, held(600, 900)), calls{});
}

TEST_F(ButtonMonitor, PressOverAtTheNextTickReboots)
{
    EXPECT_EQ(run_for(1100, held(900, 1050)),
              (calls{"1000 " + TO_TIMING, "1100 " + REBOOT_MESSAGE, "1100 " + SIGTERM_TO_INIT}));
}

TEST_F(ButtonMonitor, RebootIsAskedAgainAtEveryTickWhileTheButtonStaysUp)
{
    const calls effects = run_for(1400, held(900, 1050));
    EXPECT_EQ(effects, (calls{"1000 " + TO_TIMING,
                              "1100 " + REBOOT_MESSAGE, "1100 " + SIGTERM_TO_INIT,
                              "1200 " + REBOOT_MESSAGE, "1200 " + SIGTERM_TO_INIT,
                              "1300 " + REBOOT_MESSAGE, "1300 " + SIGTERM_TO_INIT,
                              "1400 " + REBOOT_MESSAGE, "1400 " + SIGTERM_TO_INIT}));
}

// Seen at 1000 ms, the 41st counted tick comes 4.1 s later; the tick before
// it does nothing, and once the timer is stopped no tick reads the button
// again, whatever it does.
TEST_F(ButtonMonitor, HoldRestoresAtTheFortyFirstTickAndThenNothingMoreHappens)
{
    const calls effects = run_for(20000, [](long ms) { return ms >= 900 && (ms < 5500 || ms > 8000); });
    EXPECT_EQ(effects, (calls{"1000 " + TO_TIMING,
                              "5100 " + RESTORE_MESSAGE, "5100 " + STOP_TIMER,
                              "5100 _evalvfork nvram restore", "5100 " + SIGTERM_TO_INIT}));
    EXPECT_EQ(monitor.button_pressed, 1);
    EXPECT_EQ(monitor.press_count, LONG_PRESS_TICKS);
}

TEST_F(ButtonMonitor, RefusedLongPressIsTimedAgainFromZero)
{
    int asked = 0;
    const calls effects = run_for(20000, held(900, 30000), [&asked] { return ++asked == 1 ? 1 : 0; });
    EXPECT_EQ(effects, (calls{"1000 " + TO_TIMING,
                              "5100 " + TO_IDLE,
                              "5600 " + TO_TIMING,
                              "9700 " + RESTORE_MESSAGE, "9700 " + STOP_TIMER,
                              "9700 _evalvfork nvram restore", "9700 " + SIGTERM_TO_INIT}));
}

TEST_F(ButtonMonitor, RefusedReleaseWritesNothingAndGoesBackToIdle)
{
    const calls effects = run_for(3000, held(900, 1250), [] { return 1; });
    EXPECT_EQ(effects, (calls{"1000 " + TO_TIMING, "1300 " + TO_IDLE}));
    EXPECT_EQ(monitor.press_count, 0);
    // The next tick comes after the idle period.
    EXPECT_EQ(fake::buttond_os().period_usec, IDLE_PERIOD_USEC);
}

// After a reboot request the count of the first press is kept, so a second
// press reaches the long-press threshold sooner.
TEST_F(ButtonMonitor, PressAfterRebootRequestCountsOnFromTheKeptCount)
{
    const board twice = [](long ms) { return (ms >= 900 && ms < 1250) || ms >= 1450; };
    const calls effects = run_for(20000, twice);
    // Counted: 1100, 1200 (2); up at 1300 and 1400; then 39 more from 1500.
    EXPECT_EQ(effects, (calls{"1000 " + TO_TIMING,
                              "1300 " + REBOOT_MESSAGE, "1300 " + SIGTERM_TO_INIT,
                              "1400 " + REBOOT_MESSAGE, "1400 " + SIGTERM_TO_INIT,
                              "5300 " + RESTORE_MESSAGE, "5300 " + STOP_TIMER,
                              "5300 _evalvfork nvram restore", "5300 " + SIGTERM_TO_INIT}));
}

} // namespace
