// SPDX-License-Identifier: ISC
// The procedure table, dispatch of control messages, their default handling
// and the tick, driven by a scripted clock.
#include "fake_timerd_os.h"
#include "fw_test.h"
#include "timerproc.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

#include <optional>
#include <vector>

namespace {

// Checks the timer daemon's procedure table by registering records, arming them with control
// messages and calling the tick at scripted seconds. A test sets the fake clock, lets timer_ticker
// compare it with timerd.last_tick and the records' base_time, and reads the outcome from runs,
// where probe notes each run made in this process. Forked runs are judged by the child's exit
// status, since the child's memory is separate. The table, the clock and runs are shared between
// tests, so SetUp must empty them before new records, often locals of a test, are registered.
constexpr int32_t T0 = 218160000;

// What the test's timerproc_init_misc registers and returns.
std::vector<timerproc *> builtin;
// Returned once all of builtin is registered, so a test can make start-up fail without a refused
// record.
int builtin_result;

// One in-process run as probe saw it. A forked run adds its entry to the child's copy of runs,
// which the test cannot see.
struct run_record {
    timerproc *rec;
    int32_t at; // seconds after T0
    int32_t busy;
};
std::vector<run_record> runs;
// How long a probe run takes on the scripted clock.
int32_t run_seconds;

// Exits a forked run with 40 plus the busy count the child sees.
int probe(timerproc *rec)
{
    // Noted before the clock moves, so the time is the start of the run even when run_seconds is
    // above 0.
    runs.push_back({rec, fake::timerd_os().now - T0, rec->busy});
    fake::timerd_os().now += run_seconds;
    // In process busy is 1, so the result is 41; the tick does not pass it on, and tick_at still
    // returns 0.
    return 40 + rec->busy;
}

timerproc make_record(int id, timerproc_fn proc = probe)
{
    timerproc rec;
    // Zeroing leaves ipc_handler null, which gives the record default message handling, and
    // base_time 0, which means disarmed.
    memset(&rec, 0, sizeof rec);
    rec.id = id;
    rec.proc = proc;
    return rec;
}

// The control word holds flags in its top byte, param in bits 16 to 23 and the interval in seconds
// in its low 16 bits: 0x80420003 is repeat, param 0x42, every 3 s.
timerproc_msg message(int id, uint32_t control)
{
    return timerproc_msg{0, id, control, 0};
}

// Looks the record up in the table, so it has to be registered first; the result is -1 when no
// record has the id.
int send(int id, uint32_t control)
{
    timerproc_msg msg = message(id, control);
    return ipcproc(&msg, id, nullptr, 0);
}

int tick_at(int32_t seconds)
{
    // last_tick is left alone, so the tick measures the distance from the previous call: 2 s
    // passes as normal, 3 s is taken for a clock jump. The times given to successive calls
    // therefore matter as much as the time itself.
    fake::timerd_os().now = T0 + seconds;
    return timer_ticker();
}

// Selects by the record's address and not by its id, so two records sharing an id are told apart.
std::vector<int32_t> run_times(const timerproc &rec)
{
    std::vector<int32_t> times;
    for (const run_record &r : runs) {
        if (r.rec == &rec)
            times.push_back(r.at);
    }
    return times;
}

// The upper end is included when a step lands on it: seconds(2, 6, 2) gives 2, 4, 6.
std::vector<int32_t> seconds(int32_t from, int32_t to, int32_t step = 1)
{
    std::vector<int32_t> out;
    for (int32_t s = from; s <= to; s += step)
        out.push_back(s);
    return out;
}

std::vector<int32_t> join(std::vector<int32_t> a, const std::vector<int32_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The daemon as it stands after start-up: clock and last tick at T0, an
// empty table.
class TimerprocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        // Has to come before timerproc_init, which registers whatever builtin still holds, such as
        // the address of an earlier test's local.
        builtin.clear();
        builtin_result = 0;
        runs.clear();
        run_seconds = 0;
        timerd.last_tick = T0;
        ASSERT_EQ(timerproc_init(), 0);
    }

    // Reaps the children that a test left in the list. Tests that wait for their own child clear
    // the list themselves, so no pid is waited for twice.
    void TearDown() override
    {
        for (pid_t child : fake::fw_os().children)
            waitpid(child, nullptr, 0);
    }
};

} // namespace

// Called from timerproc_init. It stands outside the unnamed namespace because it needs external
// linkage to be found from another source file.
int timerproc_init_misc()
{
    for (timerproc *rec : builtin) {
        // A refused record ends the start-up with -1 before builtin_result is looked at.
        if (register_timerproc(rec) != 0)
            return -1;
    }
    return builtin_result;
}

namespace {

// A second init must forget old, or fresh would land in slot 1 instead of slot 0.
TEST_F(TimerprocTest, InitClearsTheTableAndPassesOnTheBuiltinsResult)
{
    timerproc old = make_record(1);
    timerproc fresh = make_record(2);
    ASSERT_EQ(register_timerproc(&old), 0);
    builtin = {&fresh};
    builtin_result = -1;
    // Neither T0 nor 0, so an init that reset the last tick to either would show.
    timerd.last_tick = T0 + 7;

    EXPECT_EQ(timerproc_init(), -1);
    EXPECT_EQ(timerd.timerproc_table[0], &fresh);
    EXPECT_EQ(timerd.timerproc_table[1], nullptr);
    EXPECT_EQ(timerd.last_tick, T0 + 7);
}

TEST_F(TimerprocTest, RegistrationStartsDisarmedAndKeepsWhatTheOwnerSet)
{
    timerproc rec;
    // Non-zero junk in every byte separates the fields that registration clears from those it
    // keeps: reserved, param, base_time and busy must become 0, while flags and interval must
    // still hold the junk.
    memset(&rec, 0xA5, sizeof rec);
    rec.id = 9;
    rec.ipc_handler = ipcproc_def;
    rec.proc = probe;
    strcpy(rec.name, "Probe");
    const timerproc before = rec;

    ASSERT_EQ(register_timerproc(&rec), 0);
    EXPECT_EQ(timerd.timerproc_table[0], &rec);
    EXPECT_EQ(rec.reserved, 0u);
    EXPECT_EQ(rec.param, 0u);
    EXPECT_EQ(rec.base_time, 0);
    EXPECT_EQ(rec.busy, 0);
    EXPECT_EQ(rec.id, 9);
    EXPECT_EQ(rec.ipc_handler, ipcproc_def);
    EXPECT_EQ(rec.flags, before.flags);
    EXPECT_EQ(rec.interval, before.interval);
    EXPECT_EQ(rec.proc, probe);
    EXPECT_STREQ(rec.name, "Probe");

    // Registered, but nothing runs until a message arms it.
    for (int32_t s : seconds(1, 10))
        tick_at(s);
    EXPECT_TRUE(runs.empty());
}

// Both refusals return -1: a null record leaves the first slot empty, and a record offered to a
// full table must not be written to.
TEST_F(TimerprocTest, RefusesANullRecordAndAFullTable)
{
    EXPECT_EQ(register_timerproc(nullptr), -1);
    EXPECT_EQ(timerd.timerproc_table[0], nullptr);

    static timerproc recs[TIMERPROC_SLOTS];
    for (int i = 0; i < TIMERPROC_SLOTS; ++i) {
        recs[i] = make_record(100 + i);
        ASSERT_EQ(register_timerproc(&recs[i]), 0) << i;
        EXPECT_EQ(timerd.timerproc_table[i], &recs[i]);
    }
    timerproc extra;
    // The fill would reveal a registration that clears its fields before it finds out that there
    // is no free slot.
    memset(&extra, 0x5A, sizeof extra);
    const timerproc before = extra;
    EXPECT_EQ(register_timerproc(&extra), -1);
    EXPECT_EQ(memcmp(&extra, &before, sizeof extra), 0);
    EXPECT_EQ(register_timerproc(nullptr), -1);

    // The last slot is reached by both walks.
    EXPECT_EQ(send(100 + TIMERPROC_SLOTS - 1, 0xA0000001), 0);
    tick_at(1);
    EXPECT_EQ(run_times(recs[TIMERPROC_SLOTS - 1]), std::vector<int32_t>{1});
}

// ipcproc_def on a record armed before with param 0x55.
struct control_case {
    const char *name;
    uint32_t control;
    uint32_t flags;
    uint32_t interval;
    uint32_t param;
    int32_t base; // seconds after the message, when armed
    bool armed;
};

// Calls ipcproc_def directly, so the record needs no slot. Take 0x5F340007: flags 0x5F000000,
// param 0x34, interval 7, and as bit 0x20000000 is clear the base is the time of the message. With
// that bit set the base lies one interval earlier, which makes the first run due at the next tick.
// Interval 65535 means once and removes bit 0x80000000, turning 0xFF into 0x7F.
TEST_F(TimerprocTest, DefaultHandlingAppliesTheControlWord)
{
    const control_case cases[] = {
        {"periodic in the daemon", 0x80000005, 0x80000000, 5, 0, 0, true},
        {"in a child, first run at the next tick", 0xE000000A, 0xE0000000, 10, 0, -10, true},
        {"immediate once", 0x2000FFFF, 0x20000000, 65535, 0, -65535, true},
        {"once drops repeat", 0x8000FFFF, 0, 65535, 0, 0, true},
        {"once keeps the other flag bits", 0xFF12FFFF, 0x7F000000, 65535, 0x12, -65535, true},
        {"param and the unused flag bits", 0x5F340007, 0x5F000000, 7, 0x34, 0, true},
        {"stop", 0, 0, 0, 0x55, 0, false},
        {"zero interval stops whatever the flags", 0xE0AB0000, 0, 0, 0x55, 0, false},
    };
    for (const control_case &c : cases) {
        SCOPED_TRACE(c.name);
        timerproc rec = make_record(3);
        // The record starts out armed with other values, so each field shows whether the message
        // replaced it. Stopping clears flags, interval and base but leaves param at 0x55.
        rec.flags = 0xC0000000;
        rec.interval = 30;
        rec.base_time = T0 - 1;
        rec.param = 0x55;
        fake::timerd_os().now = T0 + 100;
        timerproc_msg msg = message(3, c.control);

        EXPECT_EQ(ipcproc_def(&msg, 3, nullptr, 0, &rec), 0);
        EXPECT_EQ(rec.flags, c.flags);
        EXPECT_EQ(rec.interval, c.interval);
        EXPECT_EQ(rec.param, c.param);
        // A base of exactly 0 is the mark of a disarmed record, not a time.
        EXPECT_EQ(rec.base_time, c.armed ? T0 + 100 + c.base : 0);
    }
}

struct handler_call {
    timerproc_msg *msg;
    int id;
    void *payload;
    unsigned payload_len;
    timerproc *rec;
};
std::vector<handler_call> handler_calls;
int handler_result;

// Leaves its own mark on the record, which default handling overwrites.
int probe_handler(timerproc_msg *msg, int id, void *payload, unsigned payload_len, timerproc *rec)
{
    handler_calls.push_back({msg, id, payload, payload_len, rec});
    rec->param = 99;
    return handler_result;
}

// A handler returning 0 has dealt with the message, and the record stays disarmed. After 1 or -1
// the default handling follows and arms it with param 0x42. The sender gets 0 in all three cases.
TEST_F(TimerprocTest, OwnHandlerDecidesWhetherDefaultHandlingFollows)
{
    struct {
        int result;
        bool armed;
        uint32_t param;
    } const cases[] = {{0, false, 99}, {1, true, 0x42}, {-1, true, 0x42}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        // Empties the table of the previous round's record, a local that no longer exists and has
        // the same id, so the message would reach it first.
        ASSERT_EQ(timerproc_init(), 0);
        handler_calls.clear();
        handler_result = c.result;
        timerproc rec = make_record(4);
        rec.ipc_handler = probe_handler;
        ASSERT_EQ(register_timerproc(&rec), 0);
        timerproc_msg msg = message(4, 0x80420003);
        unsigned char payload[8] = {};

        EXPECT_EQ(ipcproc(&msg, 4, payload, sizeof payload), 0);
        ASSERT_EQ(handler_calls.size(), 1u);
        EXPECT_EQ(handler_calls[0].msg, &msg);
        EXPECT_EQ(handler_calls[0].id, 4);
        EXPECT_EQ(handler_calls[0].payload, payload);
        EXPECT_EQ(handler_calls[0].payload_len, sizeof payload);
        EXPECT_EQ(handler_calls[0].rec, &rec);
        EXPECT_EQ(rec.base_time != 0, c.armed);
        EXPECT_EQ(rec.param, c.param);
    }
}

// The whole record is compared, so a message for id 6 may not touch a single field of the record
// with id 5.
TEST_F(TimerprocTest, UnknownIdChangesNothing)
{
    timerproc rec = make_record(5);
    ASSERT_EQ(register_timerproc(&rec), 0);
    const timerproc before = rec;
    EXPECT_EQ(send(6, 0xA0000001), -1);
    EXPECT_EQ(memcmp(&rec, &before, sizeof rec), 0);
}

TEST_F(TimerprocTest, TwoRecordsWithOneIdMessagesReachTheLowerTheTickRunsBoth)
{
    timerproc lower = make_record(7);
    timerproc upper = make_record(7);
    ASSERT_EQ(register_timerproc(&lower), 0);
    ASSERT_EQ(register_timerproc(&upper), 0);

    EXPECT_EQ(send(7, 0xA0000001), 0);
    EXPECT_NE(lower.base_time, 0);
    EXPECT_EQ(upper.base_time, 0);

    // A message sent to id 7 stops at the lower slot, so the upper record can be armed only by
    // calling the default handling on it directly.
    timerproc_msg msg = message(7, 0xA0000001);
    ipcproc_def(&msg, 7, nullptr, 0, &upper);
    tick_at(1);
    EXPECT_EQ(run_times(lower), std::vector<int32_t>{1});
    EXPECT_EQ(run_times(upper), std::vector<int32_t>{1});
}

// One in-process procedure armed at T0 and ticked at the given times.
struct tick_case {
    const char *name;
    uint32_t control;
    std::vector<int32_t> ticks;
    std::vector<int32_t> runs;
    std::optional<int32_t> base_after; // nullopt: disarmed
};

// Each case gets a fresh table and clock, is armed at T0 and then sees just the listed ticks, so
// the gaps in the list are part of the case.
TEST_F(TimerprocTest, TickRunsWhatIsDueAndFollowsTheClock)
{
    // A run is due once the interval has passed since the base, and the run moves the base to its
    // own time: immediate repeat every 3 s starts at base -3 and runs at 1, 4 and 7. A forward
    // jump moves the base to the new time, so 4 to 100 with interval 5 runs at 105. A step back
    // moves it only if the base would lie in the future: 4 to 2 keeps base 0 and runs at 5, while
    // 3 to -3600 counts from -3600 and runs at -3595.
    const tick_case cases[] = {
        {"repeat", 0x80000005, seconds(1, 11), {5, 10}, 10},
        {"immediate repeat", 0xA0000003, seconds(1, 7), {1, 4, 7}, 7},
        {"immediate once", 0x2000FFFF, seconds(1, 5), {1}, std::nullopt},
        {"once after 65535 s, never again", 0x8000FFFF, seconds(2, 65535 * 2, 2), {65536}, std::nullopt},
        {"zero interval with flags stops", 0xE0000000, seconds(1, 5), {}, std::nullopt},
        {"gap of 2 s is no jump", 0x80000004, {2, 4}, {4}, 4},
        {"gap of 3 s is a jump", 0x80000003, {3, 4, 5, 6}, {6}, 6},
        {"forward jump runs nothing, next run one interval later", 0x80000005,
         join({1, 2, 3, 4, 100}, seconds(101, 105)), {105}, 105},
        {"jump holds back an immediate first run", 0xA0000005, join({100}, seconds(101, 105)), {105}, 105},
        {"long jump forward postpones a long interval by a full one", 0x8000FFFF, {1, 2, 100000, 100001}, {},
         100000},
        {"step back past the base counts a full interval from the new time", 0x80000005,
         join({1, 2, 3, -3600}, seconds(-3599, -3595)), {-3595}, -3595},
        {"step back after the due time runs nothing at once", 0x80000005, join({1, 2, 3, 4, 5, -10}, seconds(-9, -6)),
         {5}, -10},
        {"short step back keeps the base of a short interval", 0x80000005, {1, 2, 3, 4, 2, 3, 4, 5}, {5}, 5},
        {"short step back keeps the base of a long interval", 0x8000FFFF,
         join(seconds(2, 65034, 2), join({65032}, seconds(65033, 65536))), {65535}, std::nullopt},
        {"step back past the base of a short interval", 0x8000000A, join(seconds(1, 8), seconds(-1, 9)), {9}, 9},
    };
    for (const tick_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the fixture's set-up again, because the table still points at the previous case's
        // record, and last_tick and runs still hold its values.
        SetUp();
        timerproc rec = make_record(8);
        ASSERT_EQ(register_timerproc(&rec), 0);
        EXPECT_EQ(send(8, c.control), 0);

        for (int32_t s : c.ticks)
            EXPECT_EQ(tick_at(s), 0);
        EXPECT_EQ(run_times(rec), c.runs);
        EXPECT_EQ(rec.base_time, c.base_after ? T0 + *c.base_after : 0);
        // busy is 1 for as long as a run in the daemon's own process lasts, and back at 0 once the
        // tick returns.
        for (const run_record &r : runs)
            EXPECT_EQ(r.busy, 1);
        EXPECT_EQ(rec.busy, 0);
    }
}

TEST_F(TimerprocTest, LongInProcessRunDelaysTheNextIntervalAndMakesAJump)
{
    timerproc slow = make_record(1);
    timerproc later = make_record(2);
    ASSERT_EQ(register_timerproc(&slow), 0);
    ASSERT_EQ(register_timerproc(&later), 0);
    EXPECT_EQ(send(1, 0x80000001), 0);
    EXPECT_EQ(send(2, 0x80000002), 0);
    // With a run this long the clock reads 4 when the second record's turn comes, past its due
    // time of 2. It still must not run, as the tick goes by the time it read at its start.
    run_seconds = 3;

    tick_at(1);
    // The run took the clock to 4: the next interval counts from there, and
    // the second record was not yet due when the tick began.
    EXPECT_EQ(run_times(slow), std::vector<int32_t>{1});
    EXPECT_TRUE(run_times(later).empty());
    EXPECT_EQ(slow.base_time, T0 + 4);

    tick_at(5); // 4 s after the previous tick began: a jump
    EXPECT_EQ(run_times(slow), std::vector<int32_t>{1});
    EXPECT_TRUE(run_times(later).empty());
    EXPECT_EQ(slow.base_time, T0 + 5);
    EXPECT_EQ(later.base_time, T0 + 5);
}

// Repeat and fork every second. The daemon does not wait for the child, so the new base is the
// time of the fork, T0 + 1, and the record is not marked busy.
TEST_F(TimerprocTest, ForkedRunHappensInAChildAndRearmsFromTheFork)
{
    timerproc rec = make_record(12);
    ASSERT_EQ(register_timerproc(&rec), 0);
    EXPECT_EQ(send(12, 0xC0000001), 0);
    run_seconds = 30; // only the child's clock

    EXPECT_EQ(tick_at(1), 0);
    ASSERT_EQ(fake::fw_os().children.size(), 1u);
    int status = 0;
    ASSERT_EQ(waitpid(fake::fw_os().children[0], &status, 0), fake::fw_os().children[0]);
    // The child has been reaped here, so TearDown must not wait for its pid again.
    fake::fw_os().children.clear();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 40) << "the child's result with busy 0";
    EXPECT_TRUE(runs.empty()) << "the child's memory is its own";
    EXPECT_EQ(rec.base_time, T0 + 1);
    EXPECT_EQ(rec.busy, 0);
}

TEST_F(TimerprocTest, ForkedRunDoesNotWriteTheDaemonsBufferedOutputAgain)
{
    constexpr char OUT[] = "/tmp/timerd_table.out";
    FILE *out = fopen(OUT, "w");
    ASSERT_NE(out, nullptr);
    // The line stays in the stdio buffer, and the fork copies that buffer. A child that flushed it
    // on exit would put the line into the file a second time.
    fputs("daemon line\n", out);
    timerproc rec = make_record(12);
    ASSERT_EQ(register_timerproc(&rec), 0);
    EXPECT_EQ(send(12, 0x6000FFFF), 0);

    EXPECT_EQ(tick_at(1), 0);
    ASSERT_EQ(fake::fw_os().children.size(), 1u);
    // Waiting before the file is closed and read ensures that anything the child might write is
    // already there.
    waitpid(fake::fw_os().children[0], nullptr, 0);
    fake::fw_os().children.clear();
    fclose(out);
    EXPECT_EQ(fwtest::read_file(OUT), "daemon line\n");
}

// A failing fork returns -1 from the tick at once, so the in-process record in the next slot is
// not reached either. The base stays as armed, which keeps the one-shot due until the third tick,
// where both records run.
TEST_F(TimerprocTest, FailedForkEndsTheTickAndIsRetriedNextTick)
{
    timerproc forked = make_record(1);
    timerproc inproc = make_record(2);
    ASSERT_EQ(register_timerproc(&forked), 0);
    ASSERT_EQ(register_timerproc(&inproc), 0);
    EXPECT_EQ(send(1, 0x6000FFFF), 0);
    EXPECT_EQ(send(2, 0x2000FFFF), 0);
    // Immediate once, so this is T0 - 65535; a failed attempt must not count as the run.
    const int32_t armed_base = forked.base_time;
    fake::fw_os().fork_failures = 2;

    for (int32_t s : {1, 2}) {
        EXPECT_EQ(tick_at(s), -1);
        EXPECT_EQ(forked.base_time, armed_base);
        EXPECT_TRUE(run_times(inproc).empty());
    }
    EXPECT_TRUE(fake::fw_os().children.empty());

    EXPECT_EQ(tick_at(3), 0);
    EXPECT_EQ(fake::fw_os().children.size(), 1u);
    EXPECT_EQ(forked.base_time, 0);
    EXPECT_EQ(run_times(inproc), std::vector<int32_t>{3});
}

// A record registered without a procedure runs nothing, and every walk of
// the tick, the clock-jump one included, goes on past it.
TEST_F(TimerprocTest, RecordWithoutProcedureIsSkippedByEveryWalk)
{
    // Arming does not look at proc: the record gets a base like any other, and leaving it out is
    // up to the tick.
    timerproc empty = make_record(1, nullptr);
    timerproc after = make_record(2);
    ASSERT_EQ(register_timerproc(&empty), 0);
    ASSERT_EQ(register_timerproc(&after), 0);
    EXPECT_EQ(send(1, 0xA0000005), 0);
    EXPECT_EQ(send(2, 0xA0000005), 0);

    EXPECT_EQ(tick_at(1), 0);
    EXPECT_EQ(run_times(after), std::vector<int32_t>{1});
    EXPECT_EQ(empty.base_time, T0 - 5) << "left as it was";

    // After a forward jump the record past it counts a full interval too,
    // instead of running at once.
    for (int32_t s : join({100}, seconds(101, 105)))
        EXPECT_EQ(tick_at(s), 0);
    // The run at 1 set the base to 1, so without the jump handling the tick at 100 would have
    // found 99 s passed and run at once.
    EXPECT_EQ(run_times(after), (std::vector<int32_t>{1, 105}));
    EXPECT_EQ(empty.base_time, T0 - 5);
}

// Counted apart from runs, because probe subtracts T0 from the clock, and just past the rollover
// that would overflow int32_t.
int wrapped_runs;

int count_run(timerproc *)
{
    ++wrapped_runs;
    return 0;
}

// Armed in the first seconds past the 32-bit rollover, an immediate first
// run's base lies before it: the arithmetic wraps as the due test's does.
TEST_F(TimerprocTest, ImmediateArmingJustPastTheRolloverRunsAtTheNextTick)
{
    constexpr int32_t past_rollover = INT32_MIN + 5;
    wrapped_runs = 0;
    timerproc rec = make_record(8, count_run);
    ASSERT_EQ(register_timerproc(&rec), 0);
    fake::timerd_os().now = past_rollover;
    // Set along with the clock, or the distance from T0 would be taken for a jump and the
    // immediate run held back.
    timerd.last_tick = past_rollover;
    EXPECT_EQ(send(8, 0xA0000064), 0);
    // The interval 0x64 is 100 s: INT32_MIN + 5 - 100 wraps to INT32_MAX - 94. One second later
    // 101 s have passed on the wrapped clock, so the run is due.
    EXPECT_EQ(rec.base_time, INT32_MAX - 94);

    fake::timerd_os().now = past_rollover + 1;
    EXPECT_EQ(timer_ticker(), 0);
    EXPECT_EQ(wrapped_runs, 1);
    EXPECT_EQ(rec.base_time, past_rollover + 1);
}

// Kept unsigned, so the times go on rising across the rollover and compare directly with expected.
std::vector<uint32_t> rollover_runs;

int note_rollover_run(timerproc *)
{
    rollover_runs.push_back(static_cast<uint32_t>(fake::timerd_os().now));
    return 0;
}

// On the unsigned clock of the due test the signed rollover is a second
// like any other: not a step back that would move any base.
TEST_F(TimerprocTest, TicksGoOnAcrossTheSignedRollover)
{
    // The clock turns negative at start + 16. The run at start + 15 sets the last base before
    // that, and the one at start + 20 must still come exactly 5 s later.
    constexpr uint32_t start = 0x7FFFFFF0u;
    rollover_runs.clear();
    timerproc rec = make_record(8, note_rollover_run);
    ASSERT_EQ(register_timerproc(&rec), 0);
    fake::timerd_os().now = static_cast<int32_t>(start);
    timerd.last_tick = fake::timerd_os().now;
    EXPECT_EQ(send(8, 0x80000005), 0);

    std::vector<uint32_t> expected;
    for (uint32_t t = start + 1; t <= start + 40; ++t) {
        fake::timerd_os().now = static_cast<int32_t>(t);
        EXPECT_EQ(timer_ticker(), 0);
        if ((t - start) % 5 == 0)
            expected.push_back(t);
    }
    EXPECT_EQ(rollover_runs, expected);
}

} // namespace
