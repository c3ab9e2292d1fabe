// SPDX-License-Identifier: ISC
// The core of process 1 with a recording board and the fake system: the
// states, the boot's order, the declared services and their status file,
// SIGUSR1, SIGTERM, SIGHUP, the reaping, the console.
#include "fake_init_os.h"
#include "init_core.h"
#include "os_procs.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The declarations' defaults, as the parser fills them in.
constexpr int RESTART_MS = 5000;
// Five ends within the window below, 3600 s, make the core give a service up. The expected notes
// spell both numbers out as text ("ended 5 times within 3600 s"), so a change here must reach
// those strings too.
constexpr int CRASH_LIMIT = 5;
constexpr int CRASH_WINDOW_MS = 3600000;
// Also the key under which the fake system keeps what was written there; status() looks it up by
// this exact path.
constexpr char STATUS_FILE[] = "/run/services";

// A service as a declaration would give it: command words, the rest the
// defaults; "$NAME" takes the store word NAME, a number its default.
init_service service(const char *name, std::vector<std::string> words, int order)
{
    // Value-initialised, so what is not set below starts as zero: no early start, no ready path,
    // not in the background.
    init_service s {};
    snprintf(s.name, sizeof s.name, "%s", name);
    size_t used = 0;
    // A word index from 0 up names the word to be taken from the store, so "none" has to be a
    // negative number.
    s.store_word = -1;
    for (const std::string &w : words) {
        if (w[0] == '$') {
            // Taken before words is incremented, so it is the index of the "$" word itself. For
            // {"wanwatch", "$wanwatch_countdown"} it is 1, and store_name gets the text after the
            // "$".
            s.store_word = static_cast<signed char>(s.words);
            snprintf(s.store_name, sizeof s.store_name, "%s", w.c_str() + 1);
            s.store_rule = INIT_STORE_DIGITS;
            snprintf(s.store_default, sizeof s.store_default, "10");
        }
        // The words lie one after another in text, each with its terminating zero, and word_at
        // holds where each begins. "wanwatch" takes bytes 0 to 8, so the next word begins at 9.
        // The offset is kept in one byte: the words of a test service have to be short and fit
        // into text.
        s.word_at[s.words++] = static_cast<unsigned char>(used);
        memcpy(s.text + used, w.c_str(), w.size() + 1);
        used += w.size() + 1;
    }
    s.order = order;
    s.restart_ms = RESTART_MS;
    s.limit_ends = CRASH_LIMIT;
    s.limit_window_ms = CRASH_WINDOW_MS;
    return s;
}

// The firmware's four, one of each kind: early with a ready path, plain,
// with a store word, in the background. Declared out of their order.
std::vector<init_service> firmware_services()
{
    // The early service is the one the boot waits for: the core stays in INIT_SYSLOG until the
    // ready path exists or the step's deadline passes.
    init_service syslogd = service("syslogd", {"syslogd", "-n", "-C"}, 10);
    syslogd.early = true;
    snprintf(syslogd.ready, sizeof syslogd.ready, "/dev/log");
    init_service buttond = service("buttond", {"buttond"}, 40);
    buttond.background = true;
    // By their order numbers they start as syslogd (10), timerd (20), wanwatch (30), buttond (40),
    // which is the sequence the boot tests expect in spite of this list's.
    return {buttond, service("wanwatch", {"wanwatch", "$wanwatch_countdown"}, 30), syslogd,
            service("timerd", {"timerd"}, 20)};
}

// What the board is set to do in a test.
struct board_setup {
    bool slow_bring_up = false; // bring-up runs as a child until the test ends it
    bool slow_link = false;
    std::string action;
    // Decides what board_apply returns: 0 for a change that is over at once, or the pid of a child
    // that keeps the change under way until the test ends it.
    bool apply_in_child = false;
    // The one action the board accepts; board_apply answers any other with -1.
    std::string known_action = "apselect";
    std::vector<init_service> services = firmware_services();
};

// The board's functions are plain C callbacks, so the tests steer them and read their results
// through these globals. SetUp restores setup and clears notes; a test changes setup before
// boot(), as the callbacks read it while the core runs.
board_setup setup;
std::vector<std::string> notes;
pid_t bring_up_pid;
pid_t link_pid;

int board_power_on(init_core *)
{
    fake::record("board power_on");
    return 0;
}

// Returns 0 when the step is already over, or the pid of a child whose end the core has to wait
// for. The pid is kept in bring_up_pid so that a test can end that child itself. board_start_link
// works the same way with link_pid.
pid_t board_bring_up(init_core *)
{
    fake::record("board bring_up");
    bring_up_pid = setup.slow_bring_up ? fake::add_child("bringup") : 0;
    return bring_up_pid;
}

pid_t board_start_link(init_core *)
{
    fake::record("board start_link");
    link_pid = setup.slow_link ? fake::add_child("wan_redial") : 0;
    return link_pid;
}

// Runs during each boot, after the bring-up, so a test can still replace setup.services until it
// powers on, and a second boot declares the services anew.
void board_declare(init_core *core)
{
    fake::record("board declare");
    for (const init_service &s : setup.services)
        init_add_service(core, &s);
}

// Goes through the system layer rather than fake::add_child, so the start shows among the recorded
// calls as "spawn" and its command words, and a name in failing_spawns makes it fail.
pid_t board_start(init_core *, const char *, const char *const argv[])
{
    return os_spawn(argv, -1, -1);
}

pid_t board_console(init_core *)
{
    fake::record("board console");
    return fake::add_child("sh");
}

// The action comes from setup, every other name from the fake's store; a name that is not stored
// reads as an empty string. snprintf cuts a value to the core's buffer, and the tests with
// overlong values depend on that cut.
void board_read_store(init_core *, const char *name, char *buf, size_t size)
{
    auto stored = fake::init_os().store.find(name);
    std::string value = std::string(name) == "action_service" ? setup.action
                        : stored != fake::init_os().store.end() ? stored->second
                                                                 : "";
    snprintf(buf, size, "%s", value.c_str());
}

pid_t board_apply(init_core *, const char *action)
{
    // Recorded before the action is checked, so a test can tell an action the board was asked
    // about and refused from one the core turned down itself without asking.
    fake::record(std::string("board apply ") + action);
    if (action != setup.known_action)
        return -1;
    return setup.apply_in_child ? fake::add_child(action) : 0;
}

void board_reboot(init_core *)
{
    fake::record("board reboot");
}

void board_halt(init_core *)
{
    fake::record("board halt");
}

void board_note(init_core *, const char *text)
{
    notes.push_back(text);
}

constexpr int GRACE_MS = 3000;

// The template each test starts from. SetUp copies it into the fixture's board, and tests then set
// boot_action, watchdog or grace_ms in that copy without touching the next test's.
const init_board BOARD = {
    .ctx = nullptr,
    .power_on = board_power_on,
    .bring_up = board_bring_up,
    .declare = board_declare,
    .start_link = board_start_link,
    .start = board_start,
    .start_console = board_console,
    .read_store = board_read_store,
    .apply = board_apply,
    .reboot = board_reboot,
    .halt = board_halt,
    .note = board_note,
    .signalled = nullptr,
    .grace_ms = GRACE_MS,
    .boot_action = nullptr,
    .watchdog = nullptr,
    .status_file = STATUS_FILE,
};

// The pid of the first process with that name, or 0 when there is none, which the tests read as
// "not running". With two of one name the first listed wins, so a starter's pid is to be fetched
// before a daemon of the same name is added.
pid_t pid_of(const std::string &name)
{
    for (const fake::process &p : fake::init_os().processes) {
        if (p.name == name)
            return p.pid;
    }
    return 0;
}

// Compares whole notes, not parts of them: the expected text has to match to the last character.
bool noted(const std::string &text)
{
    return std::find(notes.begin(), notes.end(), text) != notes.end();
}

std::string all_notes()
{
    std::string text;
    for (const std::string &n : notes)
        text += "  " + n + "\n";
    return text;
}

std::string all_calls()
{
    std::string text;
    for (const std::string &c : fake::calls())
        text += "  " + c + "\n";
    return text;
}

// Drives one core against the fake system and the recording board. Tests deliver signals with
// init_on_signal, move the fake clock with later() and then look at the core's state, the notes
// and the recorded calls. Nothing runs by itself: time passes and children end only when a test
// says so.
class InitCore : public testing::Test {
protected:
    // The fake and the notes are cleared before init_setup, so that whatever the core does from
    // there on belongs to this test. Tests with a table of rows call TearDown and SetUp themselves
    // to give each row a fresh core.
    void SetUp() override
    {
        fake::reset();
        notes.clear();
        setup = board_setup{};
        board = BOARD;
        ASSERT_EQ(init_setup(&core, &board), 0);
    }

    // Has to come before another SetUp, which sets up the same core object again and would lose
    // the descriptor of the old one.
    void TearDown() override { fake::close_signals(core.signal_fd); }

    // Marks the child as ended and then hands the core the SIGCHLD directly, with 0 as the sender.
    // The core reaps inside this call; work that becomes due by the clock still needs later() or
    // init_dispatch.
    void child_ended(pid_t pid, int code = 0)
    {
        fake::exit_child(pid, code);
        init_on_signal(&core, SIGCHLD, 0);
    }

    // Moves the clock and lets the core handle what is due.
    void later(int ms)
    {
        // The clock jumps in one step and the core is called once, at the end of the interval. To
        // see something happen at each of several deadlines, call this once for each.
        fake::init_os().now_ms += ms;
        init_dispatch(&core);
    }

    // A running router applying the store's change in a child: its pid.
    pid_t change_under_way()
    {
        // Set before boot(), because the SIGUSR1 below makes the core read the action and start
        // the child at once. core.action is then that child's pid; callers check that it is above
        // 0.
        setup.action = "apselect";
        setup.apply_in_child = true;
        boot();
        init_on_signal(&core, SIGUSR1, 0);
        return core.action;
    }

    // A running router with its daemons.
    void boot()
    {
        // With the default setup neither bring-up nor link leaves a child to wait for, so the
        // power-on and one dispatch reach INIT_RUNNING. A failed ASSERT here returns from this
        // helper only, not from the test that called it.
        ASSERT_EQ(init_power_on(&core), 0);
        init_dispatch(&core);
        ASSERT_EQ(core.state, INIT_RUNNING) << all_notes();
    }

    init_board board;
    init_core core;
};

// Walks the bare transition function with no core around it. The daemons' step gets DONE in both
// rounds, as it is the one step here that is not tried with a deadline. The bound of 6 ends the
// walk if INIT_RUNNING is not reached, and the path then differs from the expected five states.
TEST(InitTransitions, TheBootRunsItsStepsInOrderWhetherEachEndsOrTimesOut)
{
    for (init_event ev : {INIT_EV_DONE, INIT_EV_DEADLINE}) {
        std::vector<init_state> path;
        init_state s = init_next(INIT_OFF, INIT_EV_POWER_ON);
        for (int i = 0; i < 6 && s != INIT_RUNNING; ++i) {
            path.push_back(s);
            s = init_next(s, s == INIT_DAEMONS ? INIT_EV_DONE : ev);
        }
        path.push_back(s);
        EXPECT_EQ(path, (std::vector<init_state>{INIT_BRINGUP, INIT_SYSLOG, INIT_LINK, INIT_DAEMONS, INIT_RUNNING}))
            << "event " << ev;
    }
}

// A stop is taken in the five states from bring-up to running. Before the power-on and once a stop
// has begun, the same event leaves the state as it is, so a second request cannot restart a stop
// that is under way.
TEST(InitTransitions, AStopIsTakenAtAnyStepOfTheBootAndNeverTwice)
{
    for (init_state s : {INIT_BRINGUP, INIT_SYSLOG, INIT_LINK, INIT_DAEMONS, INIT_RUNNING})
        EXPECT_EQ(init_next(s, INIT_EV_STOP), INIT_STOPPING) << init_state_name(s);
    for (init_state s : {INIT_OFF, INIT_STOPPING, INIT_KILLING, INIT_STOPPED, INIT_HALTED})
        EXPECT_EQ(init_next(s, INIT_EV_STOP), s) << init_state_name(s);
}

TEST(InitTransitions, AStopEndsInABootOrAHalt)
{
    struct row {
        init_state from;
        init_event event;
        init_state to;
    };
    // The grace's end leads from stopping to killing, and a second deadline leads on to stopped
    // even if a process is left, so that one that cannot be killed does not hold up the reboot for
    // ever.
    const row rows[] = {
        {INIT_STOPPING, INIT_EV_ALL_ENDED, INIT_STOPPED}, {INIT_STOPPING, INIT_EV_DEADLINE, INIT_KILLING},
        {INIT_KILLING, INIT_EV_ALL_ENDED, INIT_STOPPED},  {INIT_KILLING, INIT_EV_DEADLINE, INIT_STOPPED},
        {INIT_STOPPED, INIT_EV_DONE, INIT_BRINGUP},       {INIT_STOPPED, INIT_EV_HALT, INIT_HALTED},
        // No process left means nothing outside a stop.
        {INIT_RUNNING, INIT_EV_ALL_ENDED, INIT_RUNNING},  {INIT_LINK, INIT_EV_ALL_ENDED, INIT_LINK},
    };
    for (const row &r : rows)
        EXPECT_EQ(init_next(r.from, r.event), r.to) << init_state_name(r.from) << " on " << r.event;
    // Halted is final: each event there is leaves it where it is.
    for (int ev = INIT_EV_NONE; ev < INIT_EVENT_COUNT; ++ev)
        EXPECT_EQ(init_next(INIT_HALTED, static_cast<init_event>(ev)), INIT_HALTED) << ev;
}

TEST_F(InitCore, EachStepOfTheBootWaitsForTheOneBefore)
{
    setup.slow_bring_up = true;
    setup.slow_link = true;
    // Starting syslogd does not create /dev/log here; the test creates it below, so that the wait
    // for it can be seen.
    fake::init_os().log_socket_on_spawn = false;
    ASSERT_EQ(init_power_on(&core), 0);
    EXPECT_EQ(core.state, INIT_BRINGUP);
    EXPECT_EQ(fake::calls_starting("spawn").size(), 0u) << all_calls();

    child_ended(bring_up_pid);
    EXPECT_EQ(core.state, INIT_SYSLOG);
    // A socket left over from an earlier run would look like a ready syslogd, so it has to go
    // before the new one is started.
    EXPECT_LT(fake::call_index("unlink /dev/log"), fake::call_index("spawn syslogd -n -C")) << all_calls();
    init_dispatch(&core);
    EXPECT_EQ(core.state, INIT_SYSLOG) << "no /dev/log yet";
    // A timeout of 0 or more means that the core will wake up by itself; a negative one would be a
    // wait without end.
    EXPECT_GE(init_timeout_ms(&core), 0);

    fake::init_os().existing.insert("/dev/log");
    init_dispatch(&core);
    EXPECT_EQ(core.state, INIT_LINK);
    EXPECT_EQ(fake::calls_starting("spawn timerd").size(), 0u);

    child_ended(link_pid);
    EXPECT_EQ(core.state, INIT_RUNNING);
    // The link has to be up before the other daemons start, and they come in their order numbers.
    // wanwatch shows its store word replaced by the default, 10, as nothing is stored.
    EXPECT_EQ(fake::calls_starting("spawn"), (std::vector<std::string>{"spawn syslogd -n -C", "spawn timerd",
                                                                       "spawn wanwatch 10", "spawn buttond"}));
    EXPECT_LT(fake::call_index("spawn buttond"), fake::call_index("board console"));
    EXPECT_TRUE(noted("started wanwatch[" + std::to_string(pid_of("wanwatch")) + "]: wanwatch 10")) << all_notes();
    EXPECT_EQ(notes.back(), "boot 1 complete");
}

TEST_F(InitCore, AStepThatHangsIsGivenUpAtItsDeadline)
{
    setup.slow_bring_up = true;
    setup.slow_link = true;
    fake::init_os().log_socket_on_spawn = false;
    ASSERT_EQ(init_power_on(&core), 0);
    const init_state steps[] = {INIT_BRINGUP, INIT_SYSLOG, INIT_LINK};
    for (init_state s : steps) {
        EXPECT_EQ(core.state, s) << all_notes();
        EXPECT_GE(init_timeout_ms(&core), 0) << "a wait without a deadline";
        later(1);
        EXPECT_EQ(core.state, s) << "gave up at once";
        // Ten minutes of fake time is the most a step may take: a core that does not give up then
        // fails the next state check instead of looping here for ever.
        int64_t limit = fake::init_os().now_ms + 600000;
        while (core.state == s && fake::init_os().now_ms < limit)
            later(1000);
    }
    EXPECT_EQ(core.state, INIT_RUNNING) << all_notes();
    EXPECT_TRUE(noted("the bring-up still runs: booting on")) << all_notes();
    EXPECT_TRUE(noted("no /dev/log from syslogd: booting on")) << all_notes();
    EXPECT_TRUE(noted("the link's start still runs: booting on")) << all_notes();
}

TEST_F(InitCore, AFailedStartIsNotedAndTheBootGoesOn)
{
    // A syslogd that could not be started will not create /dev/log, so the core must not wait for
    // it: INIT_RUNNING is expected straight after the power-on, without any time passing.
    fake::init_os().failing_spawns = {"syslogd", "timerd"};
    ASSERT_EQ(init_power_on(&core), 0);
    EXPECT_EQ(core.state, INIT_RUNNING) << all_notes();
    EXPECT_TRUE(noted("cannot start syslogd -n -C")) << all_notes();
    EXPECT_TRUE(noted("cannot start timerd")) << all_notes();
    // call_index gives the number of calls when there is no such call, so being different from it
    // means that the spawn was made.
    EXPECT_NE(fake::call_index("spawn buttond"), fake::calls().size());
}

TEST_F(InitCore, SigusrOneAppliesTheActionNamedInTheStore)
{
    struct row {
        std::string action;
        bool applied; // the board is asked
        std::string last_note;
    };
    // The first two names are well formed and reach the board, which knows the first and refuses
    // the second. The others are turned down by the core before the board is asked: empty, with a
    // character no action name has, or too long.
    const row rows[] = {
        {"apselect", true, "apply apselect"},
        {"wan_redial2", true, "nothing to apply for \"wan_redial2\""},
        {"", false, "nothing to apply for \"\""},
        {"a b", false, "nothing to apply for \"a b\""},
        {"x;reboot", false, "nothing to apply for \"x;reboot\""},
        {"../lib", false, "nothing to apply for \"../lib\""},
        // What the store holds reaches the console only escaped.
        {"a\x1b[2J\\\x7f\xff", false, "nothing to apply for \"a\\x1b[2J\\x5c\\x7f\\xff\""},
        // Longer than the core reads: cut, it would name another service.
        {std::string(70, 'a'), false, "nothing to apply for \"" + std::string(63, 'a') + "\""},
    };
    boot();
    // Gives pid 500 a name in the fake, so that the note can say who sent the signal. The board
    // applies at once here, so no row's change is still under way when the next row's signal
    // comes.
    fake::init_os().others[500] = "timerd";
    for (const row &r : rows) {
        fake::calls().clear();
        notes.clear();
        setup.action = r.action;
        init_on_signal(&core, SIGUSR1, 500);
        char shown[256];
        // The core reads at most 63 characters of the action. Escaped, each takes up to 4, so 63 *
        // 4 + 1 = 253 bytes at most, which fits into shown.
        init_escape(r.action.substr(0, 63).c_str(), shown, sizeof shown);
        EXPECT_EQ(notes.front(), std::string("SIGUSR1 from timerd[500]: action_service=") + shown);
        EXPECT_EQ(fake::calls_starting("board apply").size(), r.applied ? 1u : 0u) << r.action;
        EXPECT_EQ(notes.back(), r.last_note) << all_notes();
        EXPECT_EQ(core.state, INIT_RUNNING);
    }
}

TEST_F(InitCore, ASigusrOneDuringAChangeIsAppliedWhenTheChangeEnds)
{
    // The first change is a child that runs until the test ends it; SIGUSR1s that come meanwhile
    // are counted, not applied.
    pid_t first = change_under_way();
    ASSERT_GT(first, 0);
    // A storm: one line for it, one change for all of it.
    for (int i = 0; i < 1000; ++i)
        init_on_signal(&core, SIGUSR1, 0);
    EXPECT_EQ(fake::calls_starting("board apply").size(), 1u);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "SIGUSR1 from outside: held until the change under way is applied"),
              1)
        << all_notes();
    EXPECT_LT(notes.size(), 20u) << all_notes();

    child_ended(first);
    EXPECT_EQ(fake::calls_starting("board apply").size(), 2u) << "the held requests are one more change";
    EXPECT_TRUE(noted("1000 held SIGUSR1s: action_service=apselect")) << all_notes();
    // core.action is now the second change. Nothing was held during it, so its end must not start
    // a third.
    child_ended(core.action);
    EXPECT_EQ(fake::calls_starting("board apply").size(), 2u);
}

TEST_F(InitCore, SignalsSentDuringTheBootAreServedOnceItIsComplete)
{
    setup.slow_bring_up = true;
    setup.action = "apselect";
    fake::init_os().existing.insert("/dev/log");
    // Really sent, before the power-on: the signal waits in the queue.
    ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
    // The core reads the queued signal in init_dispatch while the bring-up child still runs, so it
    // can only hold it. The sender is the test process, whose pid the fake does not know, hence
    // "ended since" in the note.
    ASSERT_EQ(init_power_on(&core), 0);
    init_dispatch(&core);
    EXPECT_EQ(core.state, INIT_BRINGUP);
    EXPECT_EQ(fake::calls_starting("board apply").size(), 0u);
    EXPECT_TRUE(noted("SIGUSR1 from pid " + std::to_string(getpid()) +
                      " (ended since): held until the boot is complete"))
        << all_notes();

    child_ended(bring_up_pid);
    init_dispatch(&core);
    EXPECT_EQ(core.state, INIT_RUNNING) << all_notes();
    EXPECT_EQ(fake::calls_starting("board apply"), std::vector<std::string>{"board apply apselect"});
}

TEST_F(InitCore, ASigtermDuringTheBootStopsIt)
{
    setup.slow_bring_up = true;
    ASSERT_EQ(init_power_on(&core), 0);
    // Sent to the test's own process, which SIGTERM would end by default: this works because the
    // core has taken the signal over in SetUp and reads it from its signal descriptor.
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    init_dispatch(&core);
    // The bring-up ended on SIGTERM, nothing else ran: rebooted and booting.
    EXPECT_EQ(fake::calls_starting("kill_all"), std::vector<std::string>{"kill_all TERM"});
    EXPECT_LT(fake::call_index("kill_all TERM"), fake::call_index("board reboot"));
    EXPECT_EQ(fake::calls_starting("spawn timerd").size(), 0u) << all_calls();
    // The stop, the reboot and the start of the next boot all happen in that one dispatch. The new
    // boot's bring-up is again a slow child, so the core waits in that state.
    EXPECT_EQ(core.state, INIT_BRINGUP);
}

TEST_F(InitCore, SigtermStopsEveryProcessKillingWhatIgnoresItAfterTheGrace)
{
    for (bool stubborn : {false, true}) {
        SCOPED_TRACE(stubborn ? "a process ignores SIGTERM" : "every process ends on SIGTERM");
        TearDown();
        SetUp();
        boot();
        // The second argument makes the process ignore SIGTERM, so that only SIGKILL ends it;
        // without it a fake child ends on the first kill_all.
        pid_t holdout = stubborn ? fake::add_child("holdout", true) : 0;
        fake::init_os().others[600] = "buttond";
        init_on_signal(&core, SIGTERM, 600);
        EXPECT_TRUE(noted("SIGTERM from buttond[600]: reboot")) << all_notes();
        EXPECT_EQ(fake::calls_starting("kill_all"), std::vector<std::string>{"kill_all TERM"});
        init_on_signal(&core, SIGCHLD, 0);
        if (stubborn) {
            EXPECT_EQ(core.state, INIT_STOPPING);
            // 2999 of the 3000 ms: one more millisecond has to bring the SIGKILL, and not a moment
            // earlier.
            later(GRACE_MS - 1);
            EXPECT_EQ(fake::calls_starting("kill_all").size(), 1u) << "killed before the grace ended";
            later(1);
            EXPECT_EQ(fake::calls_starting("kill_all").back(), "kill_all KILL");
            EXPECT_FALSE(fake::alive(holdout));
            init_on_signal(&core, SIGCHLD, 0);
            EXPECT_TRUE(noted("holdout[" + std::to_string(holdout) + "] killed by SIGKILL")) << all_notes();
        }
        EXPECT_EQ(fake::calls_starting("kill_all").size(), stubborn ? 2u : 1u);
        // Everything stopped before the reboot, then a boot anew.
        EXPECT_LT(fake::call_index(fake::calls_starting("kill_all").back()), fake::call_index("board reboot"));
        // One from the first boot and one from the boot that follows the reboot.
        EXPECT_EQ(fake::calls_starting("board bring_up").size(), 2u);
        init_dispatch(&core);
        EXPECT_EQ(core.state, INIT_RUNNING);
        EXPECT_EQ(core.boots, 2);
    }
}

TEST_F(InitCore, StopRequestsDuringARebootsStopAreNotedAndTheRebootGoesOn)
{
    // Both requests arrive while the core is already stopping for a reboot. Neither may be kept
    // for the next boot, which it would stop again, and the power off may not turn the reboot
    // under way into a halt.
    struct row {
        int signo;
        const char *note;
    };
    const row rows[] = {{SIGTERM, "dropped a reboot request sent before the stop"},
                        {SIGUSR2, "dropped a power off request sent before the stop"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.note);
        TearDown();
        SetUp();
        boot();
        fake::add_child("holdout", true);
        init_on_signal(&core, SIGTERM, 0);
        init_on_signal(&core, r.signo, 0);
        later(GRACE_MS);
        init_dispatch(&core);
        EXPECT_EQ(fake::calls_starting("board reboot").size(), 1u);
        EXPECT_EQ(fake::calls_starting("board halt").size(), 0u);
        EXPECT_EQ(core.boots, 2);
        EXPECT_EQ(std::count(notes.begin(), notes.end(), r.note), 1) << all_notes();
    }
}

TEST_F(InitCore, OrphansAreReapedWithTheirNameAndEnd)
{
    boot();
    pid_t quits = fake::add_child("orphan");
    pid_t crashes = fake::add_child("crasher");
    // Two children end before a single SIGCHLD is delivered, as pending signals of one kind merge
    // into one. The core has to go on reaping until no ended child is left; taking one for each
    // signal would leave a zombie.
    fake::exit_child(quits, 3);
    fake::kill_child(crashes, SIGSEGV);
    init_on_signal(&core, SIGCHLD, 0);
    EXPECT_TRUE(noted("orphan[" + std::to_string(quits) + "] exited with status 3")) << all_notes();
    EXPECT_TRUE(noted("crasher[" + std::to_string(crashes) + "] killed by SIGSEGV")) << all_notes();
    for (const fake::process &p : fake::init_os().processes)
        EXPECT_FALSE(p.ended) << p.name << " left a zombie";
    EXPECT_EQ(core.state, INIT_RUNNING);
}

TEST_F(InitCore, TheConsoleShellStartsAgainWhenItEndsAndHangsUpAtAStop)
{
    boot();
    ASSERT_EQ(fake::calls_starting("board console").size(), 1u);
    // Lets the shell live long enough that its end does not count as failing at once.
    later(5000);
    child_ended(core.console);
    init_dispatch(&core);
    EXPECT_EQ(fake::calls_starting("board console").size(), 2u) << "a shell that ran a while comes back at once";

    // One that ends at once is started again after a pause, not in a loop.
    child_ended(core.console, 127);
    init_dispatch(&core);
    EXPECT_EQ(fake::calls_starting("board console").size(), 2u);
    // The pause is taken from the core's own timeout, so the test holds for any length above 0.
    int wait = init_timeout_ms(&core);
    EXPECT_GT(wait, 0);
    later(wait);
    EXPECT_EQ(fake::calls_starting("board console").size(), 3u);

    // The shell hangs up first: an interactive one ignores SIGTERM.
    pid_t shell = core.console;
    fake::add_child("holdout", true);
    init_on_signal(&core, SIGTERM, 0);
    // The negative pid stands for the shell's process group, so what it started hangs up with it.
    EXPECT_LT(fake::call_index("kill -" + std::to_string(shell) + " HUP"), fake::call_index("kill_all TERM"));
    init_on_signal(&core, SIGCHLD, 0);
    later(GRACE_MS - 1);
    EXPECT_EQ(core.state, INIT_STOPPING) << all_notes();
    EXPECT_EQ(fake::calls_starting("board console").size(), 3u);
}

TEST_F(InitCore, APowerOffStopsEverythingAndHalts)
{
    boot();
    // Called directly instead of through SIGUSR2. The children end on the SIGTERM of the stop, and
    // the SIGCHLD below lets the core reap them and halt.
    init_power_off(&core);
    init_on_signal(&core, SIGCHLD, 0);
    EXPECT_EQ(core.state, INIT_HALTED);
    EXPECT_EQ(fake::calls_starting("board reboot").size(), 0u);
    EXPECT_TRUE(fake::init_os().processes.empty());
    init_on_signal(&core, SIGTERM, 0);
    EXPECT_EQ(core.state, INIT_HALTED);
}

TEST(InitEscape, ShowsWhatIsNotPrintableAsHexAndCutsOnlyWholeBytes)
{
    struct row {
        const char *text;
        size_t size;
        const char *shown;
    };
    // The size counts the terminating zero. "ab" and one escaped byte need 2 + 4 + 1 = 7 bytes, so
    // with 6 the escape is left out whole and not cut in the middle. The backslash is escaped too,
    // so that text which merely looks like an escape cannot be taken for one.
    const row rows[] = {
        {"apselect", 64, "apselect"},
        {"a b;c", 64, "a b;c"},
        {"\x1b[2J", 64, "\\x1b[2J"},
        {"\\", 64, "\\x5c"},
        {"\n\t\x7f\x80\xff", 64, "\\x0a\\x09\\x7f\\x80\\xff"},
        {"ab\x01", 6, "ab"}, // "\x01" does not fit whole
        {"abc", 3, "ab"},
        {"", 8, ""},
    };
    for (const row &r : rows) {
        char buf[64];
        init_escape(r.text, buf, r.size);
        EXPECT_STREQ(buf, r.shown) << r.shown;
    }
}

TEST(InitDaemonTransitions, ADaemonRunsWaitsAndIsGivenUpUntilTheStop)
{
    struct row {
        init_daemon_state from;
        init_daemon_event event;
        init_daemon_state to;
    };
    // An end while waiting keeps the service waiting, or gives it up at the limit, just as an end
    // while running does: a start that fails counts like a crash.
    const row rows[] = {
        {INIT_DAEMON_IDLE, INIT_DEV_STARTED, INIT_DAEMON_RUNNING},
        {INIT_DAEMON_IDLE, INIT_DEV_DETACHES, INIT_DAEMON_DETACHING},
        {INIT_DAEMON_DETACHING, INIT_DEV_HANDED_OVER, INIT_DAEMON_RUNNING},
        {INIT_DAEMON_RUNNING, INIT_DEV_ENDED, INIT_DAEMON_WAITING},
        {INIT_DAEMON_RUNNING, INIT_DEV_LIMIT, INIT_DAEMON_GIVEN_UP},
        {INIT_DAEMON_WAITING, INIT_DEV_STARTED, INIT_DAEMON_RUNNING},
        {INIT_DAEMON_WAITING, INIT_DEV_ENDED, INIT_DAEMON_WAITING},
        {INIT_DAEMON_WAITING, INIT_DEV_LIMIT, INIT_DAEMON_GIVEN_UP},
        // A running daemon is never handed over to another.
        {INIT_DAEMON_RUNNING, INIT_DEV_HANDED_OVER, INIT_DAEMON_RUNNING},
    };
    for (const row &r : rows)
        EXPECT_EQ(init_daemon_next(r.from, r.event), r.to) << r.from << " on " << r.event;
    // A stop takes every state back to idle, given up included, and so the next boot starts all
    // services. Short of that, none of the events numbered before INIT_DEV_STOP brings a given-up
    // daemon back.
    for (int st = INIT_DAEMON_IDLE; st < INIT_DAEMON_STATE_COUNT; ++st) {
        EXPECT_EQ(init_daemon_next(static_cast<init_daemon_state>(st), INIT_DEV_STOP), INIT_DAEMON_IDLE) << st;
        if (st != INIT_DAEMON_GIVEN_UP)
            continue;
        for (int ev = INIT_DEV_STARTED; ev < INIT_DEV_STOP; ++ev)
            EXPECT_EQ(init_daemon_next(INIT_DAEMON_GIVEN_UP, static_cast<init_daemon_event>(ev)),
                      INIT_DAEMON_GIVEN_UP)
                << "given up, then " << ev;
    }
}

TEST_F(InitCore, ADaemonThatEndsStartsAgainAfterTheDelay)
{
    boot();
    // buttond is left out, as it runs in the background and its first process is expected to end;
    // the next test covers it.
    for (const char *name : {"syslogd", "timerd", "wanwatch"}) {
        SCOPED_TRACE(name);
        pid_t pid = pid_of(name);
        ASSERT_GT(pid, 0);
        size_t starts = fake::calls_starting(std::string("spawn ") + name).size();
        fake::kill_child(pid, SIGKILL);
        init_on_signal(&core, SIGCHLD, 0);
        EXPECT_TRUE(noted(std::string(name) + " starts again in 5 s")) << all_notes();
        // The restart is the nearest thing due, so the core's wait is exactly the delay.
        EXPECT_EQ(init_timeout_ms(&core), RESTART_MS);
        later(RESTART_MS - 1);
        EXPECT_EQ(fake::calls_starting(std::string("spawn ") + name).size(), starts) << "started before the delay";
        later(1);
        EXPECT_EQ(fake::calls_starting(std::string("spawn ") + name).size(), starts + 1) << all_calls();
        EXPECT_GT(pid_of(name), 0);
        EXPECT_NE(pid_of(name), pid);
    }
    EXPECT_EQ(fake::calls_starting("spawn wanwatch").back(), "spawn wanwatch 10") << "with its argument";
    EXPECT_EQ(core.state, INIT_RUNNING);
}

TEST_F(InitCore, TheDaemonThatButtondLeavesBehindIsTheOneSupervised)
{
    boot();
    pid_t starter = pid_of("buttond");
    // The process that the starter leaves behind, present before the starter ends: that is when
    // the core looks for a child of the same name to supervise.
    pid_t daemon = fake::add_child("buttond");
    child_ended(starter, 0);
    EXPECT_TRUE(noted("buttond runs as buttond[" + std::to_string(daemon) + "]")) << all_notes();
    EXPECT_FALSE(noted("buttond starts again in 5 s")) << "its parent's end is no crash";
    later(RESTART_MS);
    EXPECT_EQ(fake::calls_starting("spawn buttond").size(), 1u);

    fake::kill_child(daemon, SIGKILL);
    init_on_signal(&core, SIGCHLD, 0);
    EXPECT_TRUE(noted("buttond starts again in 5 s")) << all_notes();
    later(RESTART_MS);
    EXPECT_EQ(fake::calls_starting("spawn buttond").size(), 2u);

    // A starter that fails, or leaves no daemon, is an end like any other.
    notes.clear();
    // This time no second buttond exists when the starter ends. The notes were cleared so that the
    // line from the crash above cannot satisfy the check.
    child_ended(pid_of("buttond"), 0);
    EXPECT_TRUE(noted("buttond starts again in 5 s")) << all_notes();
}

TEST_F(InitCore, ADaemonThatKeepsEndingIsGivenUpWithOneLine)
{
    boot();
    for (int i = 0; i < CRASH_LIMIT; ++i) {
        ASSERT_GT(pid_of("timerd"), 0) << "given up after " << i << " ends";
        fake::kill_child(pid_of("timerd"), SIGSEGV);
        init_on_signal(&core, SIGCHLD, 0);
        later(RESTART_MS);
    }
    EXPECT_EQ(pid_of("timerd"), 0);
    size_t starts = fake::calls_starting("spawn timerd").size();
    // The long pause counts from the fifth end, and the loop has already let RESTART_MS pass since
    // then; this stops one millisecond before the pause is over.
    later(INIT_RETRY_FIRST_MS - RESTART_MS - 1);
    EXPECT_EQ(fake::calls_starting("spawn timerd").size(), starts) << "started again before the long pause";
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "timerd ended 5 times within 3600 s: given up"), 1)
        << all_notes();

    // The rest of the firmware is still looked after. Ends spread just
    // inside the window are too many; spread just over it, never.
    struct row {
        const char *name;
        int spacing_ms;
        bool given_up;
    };
    // Five ends have four gaps between them, so the limit lies at 3600000 / 4 = 900000 ms. With
    // 899999 the five span 3599996 ms and fall inside the window; with 900001 they span 3600004 ms
    // and do not.
    constexpr int SPREAD_MS = CRASH_WINDOW_MS / (CRASH_LIMIT - 1);
    const row rows[] = {{"syslogd", SPREAD_MS - 1, true}, {"wanwatch", SPREAD_MS + 1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Goes on for up to twice the limit, so the service that should survive has had every
        // chance to be given up; the other ends the loop as soon as it has no process.
        for (int i = 0; i < 2 * CRASH_LIMIT && pid_of(r.name) > 0; ++i) {
            child_ended(pid_of(r.name), 1);
            later(r.spacing_ms);
        }
        EXPECT_EQ(pid_of(r.name) == 0, r.given_up) << all_notes();
        EXPECT_EQ(noted(std::string(r.name) + " ended 5 times within 3600 s: given up"), r.given_up) << all_notes();
    }
    EXPECT_EQ(core.state, INIT_RUNNING);

    // A daemon that cannot start at all is given up as well.
    fake::init_os().failing_spawns = {"wanwatch"};
    child_ended(pid_of("wanwatch"), 1);
    // Only the first end is a real one; after it each attempt to start fails, and those failures
    // have to add up to the limit.
    for (int i = 0; i < 2 * CRASH_LIMIT; ++i)
        later(RESTART_MS);
    EXPECT_TRUE(noted("wanwatch ended 5 times within 3600 s: given up")) << all_notes();
    EXPECT_GT(init_timeout_ms(&core), 0);
    EXPECT_LE(init_timeout_ms(&core), INIT_RETRY_FIRST_MS) << "nothing left to wait for but the long pauses";
}

TEST_F(InitCore, NoDaemonIsStartedAgainDuringAStopAndANewBootStartsAfresh)
{
    boot();
    for (int i = 0; i < CRASH_LIMIT; ++i) {
        child_ended(pid_of("timerd"), 1);
        later(RESTART_MS);
    }
    ASSERT_EQ(pid_of("timerd"), 0);
    fake::add_child("holdout", true);
    init_on_signal(&core, SIGTERM, 0);
    init_on_signal(&core, SIGCHLD, 0);
    size_t spawns = fake::calls_starting("spawn").size();
    // The daemons have ended on SIGTERM, which outside a stop would bring each of them back. The
    // holdout keeps the stop open so that a wrong start would show.
    later(GRACE_MS - 1);
    EXPECT_EQ(fake::calls_starting("spawn").size(), spawns) << all_calls();
    later(1);
    init_on_signal(&core, SIGCHLD, 0);
    init_dispatch(&core);
    EXPECT_EQ(core.state, INIT_RUNNING);
    EXPECT_GT(pid_of("timerd"), 0) << "given up in the boot before";
}

TEST_F(InitCore, AChangeThatHangsIsKilledAtItsDeadlineAndTheHeldOneServed)
{
    pid_t hung = change_under_way();
    ASSERT_GT(hung, 0);
    init_on_signal(&core, SIGUSR1, 0);
    // The running change is the only thing the core waits for, so the timeout is the change's
    // whole time limit.
    EXPECT_EQ(init_timeout_ms(&core), INIT_CHANGE_MS - 0) << all_notes();
    later(INIT_CHANGE_MS - 1);
    EXPECT_TRUE(fake::alive(hung));
    later(1);
    EXPECT_EQ(fake::calls_starting("kill -" + std::to_string(hung)),
              std::vector<std::string>{"kill -" + std::to_string(hung) + " KILL"})
        << "its whole process group";
    EXPECT_TRUE(noted("the change apselect[" + std::to_string(hung) +
                      "] still runs after 60 s: killing its process group"))
        << all_notes();
    // The SIGCHLD lets the core reap the killed change; only then is the held SIGUSR1 served, as
    // changes run one at a time.
    init_on_signal(&core, SIGCHLD, 0);
    EXPECT_EQ(fake::calls_starting("board apply").size(), 2u) << all_notes();
    EXPECT_NE(core.action, hung);
    EXPECT_GT(core.action, 0);
    // The next change has a deadline of its own.
    EXPECT_EQ(init_timeout_ms(&core), INIT_CHANGE_MS);
}

TEST_F(InitCore, TheBootActionIsAppliedOnceAfterTheDaemonsAsAChange)
{
    // Set after SetUp has handed the board to the core but before the power-on. The SIGUSR1 below
    // is sent during the bring-up and names the same action, so the two changes can be told apart
    // only by their count: the boot's first, then the held one.
    board.boot_action = "apselect";
    setup.apply_in_child = true;
    setup.action = "apselect";
    setup.slow_bring_up = true;
    ASSERT_EQ(init_power_on(&core), 0);
    init_on_signal(&core, SIGUSR1, 0);
    child_ended(bring_up_pid);
    init_dispatch(&core);
    ASSERT_EQ(core.state, INIT_RUNNING);
    EXPECT_LT(fake::call_index("spawn buttond"), fake::call_index("board apply apselect"));
    EXPECT_EQ(fake::calls_starting("board apply").size(), 1u) << "the held one waits for it";
    child_ended(core.action);
    EXPECT_EQ(fake::calls_starting("board apply").size(), 2u);
    child_ended(core.action);
    later(INIT_CHANGE_MS);
    EXPECT_EQ(fake::calls_starting("board apply").size(), 2u);
}

TEST_F(InitCore, SigusrTwoPowersOffAndNothingRebootsAfter)
{
    boot();
    fake::init_os().others[700] = "poweroff";
    init_on_signal(&core, SIGUSR2, 700);
    init_on_signal(&core, SIGCHLD, 0);
    EXPECT_TRUE(noted("SIGUSR2 from poweroff[700]: power off")) << all_notes();
    EXPECT_EQ(core.state, INIT_HALTED);
    EXPECT_EQ(fake::calls_starting("board halt").size(), 1u);
    EXPECT_EQ(fake::calls_starting("board reboot").size(), 0u);
    // Signals after the halt must not halt a second time or reboot.
    init_on_signal(&core, SIGUSR2, 0);
    init_on_signal(&core, SIGTERM, 0);
    EXPECT_EQ(fake::calls_starting("board halt").size(), 1u);
}

TEST_F(InitCore, TheWatchdogIsFedFromTheLoopAndThroughTheStopUntilTheReboot)
{
    board.watchdog = "/dev/watchdog";
    // Longer than a feed's period, and ending between two feeds.
    board.grace_ms = 4 * INIT_WATCHDOG_FEED_MS + INIT_WATCHDOG_FEED_MS / 2;
    // The device has to exist before the boot, or the core does not open it.
    fake::init_os().existing.insert("/dev/watchdog");
    boot();
    EXPECT_EQ(fake::calls_starting("watchdog"), std::vector<std::string>{"watchdog /dev/watchdog 30"});
    EXPECT_LE(init_timeout_ms(&core), INIT_WATCHDOG_FEED_MS);
    for (int i = 0; i < 10; ++i)
        later(1000);
    // A stop with a process that holds it up to the grace's end.
    fake::add_child("holdout", true);
    init_on_signal(&core, SIGTERM, 0);
    init_on_signal(&core, SIGCHLD, 0);
    // Moves to each next deadline as the core reports it, by at least 1 ms so that the clock gets
    // on even when something is due now. The 100 rounds bound the loop if the stop does not end.
    for (int i = 0; i < 100 && core.state == INIT_STOPPING; ++i)
        later(std::max(1, init_timeout_ms(&core)));
    init_on_signal(&core, SIGCHLD, 0);
    size_t reboot = fake::call_index("board reboot");
    ASSERT_LT(reboot, fake::calls().size()) << all_notes();
    int64_t rebooted_at = fake::init_os().now_ms;
    ASSERT_GE(fake::init_os().feeds.size(), 2u);
    // The fake clock starts at 1000, so the first feed falls on the very moment of the opening.
    EXPECT_EQ(fake::init_os().feeds.front(), 1000) << "fed as it was opened";
    for (size_t i = 1; i < fake::init_os().feeds.size(); ++i)
        EXPECT_LE(fake::init_os().feeds[i] - fake::init_os().feeds[i - 1], INIT_WATCHDOG_FEED_MS) << "feed " << i;
    // The clock stands still between the last later() and the reboot, so this asks for a feed at
    // the time of the reboot itself, which gives the restart a full watchdog period.
    EXPECT_GE(fake::init_os().feeds.back(), rebooted_at) << "not fed before the reboot";
    EXPECT_GE(fake::init_os().feeds.size(), static_cast<size_t>((rebooted_at - 1000) / INIT_WATCHDOG_FEED_MS));
}

TEST_F(InitCore, NoWatchdogIsOpenedWhereThereIsNone)
{
    board.watchdog = "/dev/watchdog";
    boot();
    later(INIT_WATCHDOG_FEED_MS);
    EXPECT_TRUE(fake::calls_starting("watchdog").empty());
    EXPECT_TRUE(fake::init_os().feeds.empty());
}

// The status file as last written, and written only through the fake's
// replacement.
std::string status()
{
    // The fake keeps every text written to a path, in order; the last is what a reader would see
    // now. An empty string means the file has not been written yet.
    auto written = fake::init_os().replaced.find(STATUS_FILE);
    return written != fake::init_os().replaced.end() ? written->second.back() : "";
}

std::string status_line(const std::string &name, const std::string &state, pid_t pid, int ends)
{
    // For example "timerd state=waiting pid=0 ends=1 given_up=no" and a newline. given_up follows
    // from the state, so the two cannot contradict each other in an expectation.
    return name + " state=" + state + " pid=" + std::to_string(pid) + " ends=" + std::to_string(ends) +
           " given_up=" + (state == "given-up" ? "yes" : "no") + "\n";
}

TEST_F(InitCore, ServicesStartByTheirOrderThenByName)
{
    // alpha and beta share order 50 and are declared the wrong way round, so only the comparison
    // of names can put alpha first.
    setup.services = {service("zeta", {"zeta"}, 5), service("beta", {"beta"}, 50), service("alpha", {"alpha"}, 50),
                      service("omega", {"omega"}, 99), service("first", {"first"}, 0)};
    boot();
    EXPECT_EQ(fake::calls_starting("spawn"), (std::vector<std::string>{"spawn first", "spawn zeta", "spawn alpha",
                                                                       "spawn beta", "spawn omega"}));
    EXPECT_LT(fake::call_index("board bring_up"), fake::call_index("board declare")) << "the world's are seen";
}

TEST_F(InitCore, TheStoreWordIsTheStoredValueWhenItsRuleTakesItElseTheDefault)
{
    struct row {
        const char *value; // nullptr: unset
        const char *argument;
    };
    // The digits rule refuses letters, an empty value and the six digits of "123456"; in each case
    // the declared default, 10, is used instead.
    const row rows[] = {{nullptr, "10"}, {"25", "25"}, {"abc", "10"}, {"123456", "10"}, {"", "10"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.value != nullptr ? r.value : "unset");
        TearDown();
        SetUp();
        if (r.value != nullptr)
            fake::init_os().store["wanwatch_countdown"] = r.value;
        boot();
        EXPECT_EQ(fake::calls_starting("spawn wanwatch"),
                  std::vector<std::string>{std::string("spawn wanwatch ") + r.argument});
        // Read again at each start: a value stored since is taken.
        fake::init_os().store["wanwatch_countdown"] = "7";
        child_ended(pid_of("wanwatch"), 1);
        later(RESTART_MS);
        EXPECT_EQ(fake::calls_starting("spawn wanwatch").back(), "spawn wanwatch 7");
    }
    // A word longer than the rule takes, cut to fit what the core reads,
    // is refused and not taken cut.
    TearDown();
    SetUp();
    init_service named = service("named", {"named", "$zone"}, 1);
    named.store_rule = INIT_STORE_WORD;
    snprintf(named.store_default, sizeof named.store_default, "home");
    setup.services = {named};
    // Longer than the core reads, so board_read_store hands it a cut value made of valid
    // characters. The core has to notice the cut by the length, or it would pass on a word nobody
    // stored.
    fake::init_os().store["zone"] = std::string(100, 'z');
    boot();
    EXPECT_EQ(fake::calls_starting("spawn named"), std::vector<std::string>{"spawn named home"});
}

TEST_F(InitCore, EachServiceHasItsOwnRestartDelayAndLimit)
{
    init_service quick = service("quick", {"quick"}, 1);
    quick.restart_ms = 1000;
    quick.limit_ends = 2;
    quick.limit_window_ms = 60000;
    setup.services = {quick, service("steady", {"steady"}, 2)};
    boot();
    child_ended(pid_of("quick"), 1);
    EXPECT_TRUE(noted("quick starts again in 1 s")) << all_notes();
    later(999);
    EXPECT_EQ(pid_of("quick"), 0);
    later(1);
    ASSERT_GT(pid_of("quick"), 0);
    // The second end within 60 s reaches this service's own limit of 2, while one end of steady
    // still follows the defaults.
    child_ended(pid_of("quick"), 1);
    EXPECT_TRUE(noted("quick ended 2 times within 60 s: given up")) << all_notes();
    child_ended(pid_of("steady"), 1);
    EXPECT_TRUE(noted("steady starts again in 5 s")) << "the defaults of another";
}

TEST_F(InitCore, TheStatusFileHasALineForEachServiceAfterEveryChange)
{
    boot();
    pid_t starter = pid_of("buttond");
    // The lines come in the order of starting, not of declaring. A background service is
    // "starting" under its starter's pid until the daemon has taken over.
    EXPECT_EQ(status(), status_line("syslogd", "running", pid_of("syslogd"), 0) +
                            status_line("timerd", "running", pid_of("timerd"), 0) +
                            status_line("wanwatch", "running", pid_of("wanwatch"), 0) +
                            status_line("buttond", "starting", starter, 0));
    pid_t daemon = fake::add_child("buttond");
    child_ended(starter, 0);
    EXPECT_NE(status().find(status_line("buttond", "running", daemon, 0)), std::string::npos) << status();

    child_ended(pid_of("timerd"), 1);
    EXPECT_NE(status().find(status_line("timerd", "waiting", 0, 1)), std::string::npos) << status();
    later(RESTART_MS);
    EXPECT_NE(status().find(status_line("timerd", "running", pid_of("timerd"), 1)), std::string::npos) << status();
    // Counts from 1 because timerd has already ended once above; these four make five.
    for (int i = 1; i < CRASH_LIMIT; ++i) {
        child_ended(pid_of("timerd"), 1);
        later(RESTART_MS);
    }
    EXPECT_NE(status().find(status_line("timerd", "given-up", 0, CRASH_LIMIT)), std::string::npos) << status();
    // An end ages out of the window.
    child_ended(pid_of("wanwatch"), 1);
    later(RESTART_MS);
    EXPECT_NE(status().find(status_line("wanwatch", "running", pid_of("wanwatch"), 1)), std::string::npos)
        << status();
    later(CRASH_WINDOW_MS);
    // Time alone is not expected to rewrite the file; this end of another service does, and the
    // new text then shows wanwatch's old end gone from the window.
    child_ended(pid_of("syslogd"), 1);
    EXPECT_NE(status().find(status_line("wanwatch", "running", pid_of("wanwatch"), 0)), std::string::npos)
        << status();

    fake::add_child("holdout", true);
    init_on_signal(&core, SIGTERM, 0);
    ASSERT_EQ(core.state, INIT_STOPPING);
    // syslogd ended just before the stop and keeps that end. timerd shows 0 because its pause of
    // 3600 s ran out while the window was passed, and a new try forgets the earlier ends.
    EXPECT_EQ(status(), status_line("syslogd", "idle", 0, 1) + status_line("timerd", "idle", 0, 0) +
                            status_line("wanwatch", "idle", 0, 0) + status_line("buttond", "idle", 0, 0))
        << "the stop leaves none running";
}

TEST_F(InitCore, SighupStartsAgainWhatWasGivenUpWithItsEndsForgotten)
{
    boot();
    fake::init_os().others[800] = "sh";
    init_on_signal(&core, SIGHUP, 800);
    // With nothing given up the signal is still noted, but starts nothing.
    EXPECT_EQ(notes.back(), "SIGHUP from sh[800]: 0 given-up services start again");
    for (int i = 0; i < CRASH_LIMIT; ++i) {
        child_ended(pid_of("timerd"), 1);
        later(RESTART_MS);
    }
    ASSERT_EQ(pid_of("timerd"), 0) << all_notes();
    size_t starts = fake::calls_starting("spawn").size();
    init_on_signal(&core, SIGHUP, 800);
    EXPECT_TRUE(noted("SIGHUP from sh[800]: 1 given-up services start again")) << all_notes();
    EXPECT_EQ(fake::calls_starting("spawn").size(), starts + 1) << "only what was given up";
    EXPECT_GT(pid_of("timerd"), 0);
    EXPECT_NE(status().find(status_line("timerd", "running", pid_of("timerd"), 0)), std::string::npos) << status();
    // Forgotten: it takes the whole limit again to be given up.
    for (int i = 0; i < CRASH_LIMIT - 1; ++i) {
        child_ended(pid_of("timerd"), 1);
        later(RESTART_MS);
    }
    EXPECT_GT(pid_of("timerd"), 0) << all_notes();

    // Nothing is started during a stop.
    for (int i = 0; i < CRASH_LIMIT; ++i) {
        child_ended(pid_of("timerd"), 1);
        later(RESTART_MS);
    }
    fake::add_child("holdout", true);
    init_on_signal(&core, SIGTERM, 0);
    starts = fake::calls_starting("spawn").size();
    init_on_signal(&core, SIGHUP, 800);
    EXPECT_EQ(fake::calls_starting("spawn").size(), starts);
}

TEST_F(InitCore, AGivenUpServiceIsTriedAgainAfterAPauseThatDoublesUpToADay)
{
    boot();
    // The pause doubles each time the service is given up again: after 57600 s it would be 115200,
    // which is cut to a day, 86400, and stays there.
    const int pauses_s[] = {3600, 7200, 14400, 28800, 57600, 86400, 86400};
    for (int pause_s : pauses_s) {
        SCOPED_TRACE(pause_s);
        for (int i = 0; i < CRASH_LIMIT; ++i) {
            child_ended(pid_of("timerd"), 1);
            later(RESTART_MS);
        }
        ASSERT_EQ(pid_of("timerd"), 0) << all_notes();
        // RESTART_MS of the pause has already passed in the last round of the loop: for the first
        // pause 3600000 - 5000 = 3595000 ms are left.
        EXPECT_EQ(init_timeout_ms(&core), static_cast<int>(pause_s * 1000LL - RESTART_MS));
        later(static_cast<int>(pause_s * 1000LL - RESTART_MS - 1));
        EXPECT_EQ(pid_of("timerd"), 0) << "tried before its pause";
        // Cleared so that the first note after the last millisecond must be the one about the new
        // try.
        notes.clear();
        later(1);
        EXPECT_EQ(notes.front(), "timerd was given up " + std::to_string(pause_s) + " s ago: trying again");
        EXPECT_GT(pid_of("timerd"), 0);
        // A try after a pause begins with no ends counted, which is why each round needs the full
        // five to be given up again.
        EXPECT_NE(status().find(status_line("timerd", "running", pid_of("timerd"), 0)), std::string::npos)
            << status();
    }
    // A new boot starts from the first pause.
    init_on_signal(&core, SIGTERM, 0);
    // No process ignores SIGTERM here, so the stop is over with this signal, without waiting for
    // the grace; the dispatch then completes the new boot.
    init_on_signal(&core, SIGCHLD, 0);
    init_dispatch(&core);
    ASSERT_EQ(core.state, INIT_RUNNING);
    for (int i = 0; i < CRASH_LIMIT; ++i) {
        child_ended(pid_of("timerd"), 1);
        later(RESTART_MS);
    }
    EXPECT_EQ(init_timeout_ms(&core), INIT_RETRY_FIRST_MS - RESTART_MS);
}

} // namespace
