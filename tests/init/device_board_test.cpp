// SPDX-License-Identifier: ISC
// The device's board in the core, with the fake system and a fake plug-in:
// the mounts, the store's partition, the plug-in calls in children, the
// reboot.
#include "device_board.h"
#include "fake_init_os.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The declarations as the board's image has them, in the fake's /etc.
void install_services()
{
    // The declarations are read from the source directories at run time, so the spawn lines
    // expected further down, such as "spawn syslogd -n -C", hold the real files to account as well
    // as the core.
    const std::pair<const char *, const char *> files[] = {{BOARD_SERVICES, "syslogd"}, {FIRMWARE_SERVICES, "timerd"},
                                                           {FIRMWARE_SERVICES, "wanwatch"},
                                                           {FIRMWARE_SERVICES, "buttond"}};
    for (const auto &[dir, name] : files) {
        std::ifstream in(std::string(dir) + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        // A file that cannot be opened also ends up as empty text, so this one check catches a
        // missing file and an empty one. ASSERT leaves only this helper, and the test that called
        // it goes on.
        ASSERT_FALSE(text.str().empty()) << dir << "/" << name;
        fake::init_os().files[std::string("/etc/services.d/") + name] = text.str();
    }
}

// Names are quoted and may hold a space, so a line cannot simply be split at blanks. "User FS" is
// mtd1 here, which is why the store is expected as "mount jffs2 mtd1 /data".
constexpr char PROC_MTD[] = "dev:    size   erasesize  name\n"
                            "mtd0: 00100000 00010000 \"YAMON\"\n"
                            "mtd1: 002e0000 00010000 \"User FS\"\n"
                            "mtd2: 00020000 00010000 \"Board Config\"\n";

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines)
        text += "  " + l + "\n";
    return text;
}

// Compares whole console lines: the text must be complete and without its "init: " prefix, since a
// mere part of a line does not match.
bool said(const std::string &line)
{
    const std::vector<std::string> &console = fake::init_os().console;
    return std::find(console.begin(), console.end(), "init: " + line) != console.end();
}

// One device, board and core are shared by a whole test. Tests with a table of boots call TearDown
// and then SetUp by hand for each row, so both must work repeatedly on the same object.
class DeviceBoard : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        // The entries that the fake plug-in knows: wan_redial is called during the boot, apselect
        // on SIGUSR1. Another name makes the child exit with status 255.
        fake::launcher().services = std::set<std::string>{"wan_redial", "apselect"};
        install_services();
        // The device is cleared before the board is built on its address. The core is not cleared
        // here, so init_setup alone has to bring it back to its starting state when SetUp is
        // called again.
        device = device_state{};
        board = device_board(&device);
        ASSERT_EQ(init_setup(&core, &board), 0);
    }

    void TearDown() override { fake::close_signals(core.signal_fd); }

    // Takes the core from power-on to running when there is no bring-up hook. Settings that the
    // boot reads, such as proc_mtd or the store's values, must be in the fake before this call;
    // failures meant for the shutdown are set after it.
    void boot()
    {
        ASSERT_EQ(init_power_on(&core), 0);
        init_dispatch(&core);
        // The link's child has ended already (the fake runs it at once).
        init_on_signal(&core, SIGCHLD, 0);
        ASSERT_EQ(core.state, INIT_RUNNING) << joined(fake::init_os().console);
    }

    // Tells the core that children have ended, as the kernel's SIGCHLD would. A child that is
    // still alive in the fake has to be ended first, with exit_child.
    void reap()
    {
        init_on_signal(&core, SIGCHLD, 0);
    }

    device_state device{};
    init_board board{};
    init_core core;
};

TEST(FindMtd, FindsThePartitionByItsWholeName)
{
    struct row {
        const char *text;
        const char *name;
        int index;
    };
    // The near misses matter most: a name's beginning ("User"), its end ("FS") and a longer name
    // must all give -1. The mtd12 row has a two-digit index and no newline at the end of the text.
    const row rows[] = {
        {PROC_MTD, "User FS", 1},
        {PROC_MTD, "Board Config", 2},
        {PROC_MTD, "YAMON", 0},
        {PROC_MTD, "User", -1},
        {PROC_MTD, "FS", -1},
        {PROC_MTD, "User FS2", -1},
        {"mtd1: 002e0000 00010000 \"User FS2\"\n", "User FS", -1},
        {"mtd12: 00010000 00010000 \"User FS\"", "User FS", 12},
        {"dev:    size   erasesize  name\n", "User FS", -1},
        {"", "User FS", -1},
    };
    for (const row &r : rows)
        EXPECT_EQ(find_mtd(r.text, r.name), r.index) << r.name << " in\n" << r.text;
}

TEST_F(DeviceBoard, PowerOnMountsWhatIsNotThereAndGoesOnAfterAFailure)
{
    // /proc and /tmp count as mounted already, so no mount call for them may appear in the list
    // below. The refused /dev/pts does appear, because the attempt is recorded, and /run and /data
    // must still follow it.
    fake::init_os().mountpoints = {"/proc", "/tmp"};
    fake::init_os().failing_mounts = {"/dev/pts"};
    ASSERT_EQ(init_power_on(&core), 0);
    std::vector<std::string> mounts = fake::calls_starting("mount ");
    EXPECT_EQ(mounts, (std::vector<std::string>{"mount sysfs sysfs /sys", "mount devtmpfs devtmpfs /dev",
                                                "mount devpts devpts /dev/pts", "mount tmpfs tmpfs /run",
                                                "mount tmpfs tmpfs /data"}))
        << joined(fake::calls());
    // The directory has to be made inside the new /dev: made earlier, it would be hidden by the
    // devtmpfs mounted over it.
    EXPECT_LT(fake::call_index("mount devtmpfs devtmpfs /dev"), fake::call_index("mkdir /dev/pts"));
    EXPECT_TRUE(said("cannot mount /dev/pts: Operation not permitted")) << joined(fake::init_os().console);
    EXPECT_EQ(fake::calls_starting("symlink"), std::vector<std::string>{"symlink /var/run -> /run"});
    // call_index gives the number of calls when it finds no match, so a different value means that
    // the call was made.
    EXPECT_NE(fake::call_index("loopback up"), fake::calls().size());
}

TEST_F(DeviceBoard, TheStoreIsOnItsFlashPartitionOrElseInRam)
{
    struct row {
        std::string proc_mtd;
        std::string failing;
        std::vector<std::string> mounts;
        std::string said;
    };
    // A failing entry can name a mount point alone or a type with it. "jffs2 /data" refuses only
    // the flash, so the tmpfs after it succeeds; "/data" refuses the tmpfs too, and the boot is
    // left without a store but still returns 0.
    const row rows[] = {
        {PROC_MTD, "", {"mount jffs2 mtd1 /data"}, ""},
        {"", "", {"mount tmpfs tmpfs /data"},
         "no flash partition \"User FS\": the store is in RAM until the next boot"},
        {PROC_MTD, "jffs2 /data", {"mount jffs2 mtd1 /data", "mount tmpfs tmpfs /data"},
         "cannot mount mtd1 (\"User FS\") on /data: Operation not permitted: the store is in RAM until the next "
         "boot"},
        {"", "/data", {"mount tmpfs tmpfs /data"}, "cannot mount a RAM /data: Operation not permitted"},
    };
    for (const row &r : rows) {
        TearDown();
        SetUp();
        fake::init_os().proc_mtd = r.proc_mtd;
        if (!r.failing.empty())
            fake::init_os().failing_mounts = {r.failing};
        ASSERT_EQ(init_power_on(&core), 0);
        std::vector<std::string> data;
        for (const std::string &m : fake::calls_starting("mount "))
            if (m.ends_with(" /data"))
                data.push_back(m);
        EXPECT_EQ(data, r.mounts) << r.proc_mtd;
        // The store holds values: nothing on it runs, nor is a device.
        if (fake::init_os().mountpoints.contains("/data")) {
            constexpr unsigned long SAFE = MS_NOSUID | MS_NODEV | MS_NOEXEC;
            EXPECT_EQ(fake::init_os().mount_flags["/data"] & SAFE, SAFE) << r.proc_mtd;
        }
        EXPECT_TRUE(r.said.empty() || said(r.said)) << r.said << "\n" << joined(fake::init_os().console);
        EXPECT_EQ(fake::calls_starting("mkdir /data").size(), 0u) << "nothing is made outside the partition";
    }
}

TEST_F(DeviceBoard, TheBootWaitsForTheBringUpHookThenDialsThroughThePlugIn)
{
    fake::init_os().existing.insert("/etc/board/bringup");
    ASSERT_EQ(init_power_on(&core), 0);
    // While the hook runs it is the only process spawned: no service may start before it has
    // ended.
    EXPECT_EQ(fake::calls_starting("spawn"), std::vector<std::string>{"spawn /etc/board/bringup"});
    // The hook stays alive until it is ended here. The reap lets the core see that, and the
    // dispatch and second reap then do what boot() does after power-on.
    fake::exit_child(fake::init_os().processes.back().pid, 0);
    reap();
    init_dispatch(&core);
    reap();
    EXPECT_EQ(core.state, INIT_RUNNING) << joined(fake::init_os().console);
    std::vector<std::string> order = {"spawn /etc/board/bringup", "spawn syslogd -n -C", "fork_call wan_redial",
                                      "start_service wan_redial", "spawn timerd", "spawn wanwatch 10",
                                      "spawn buttond", "console /bin/sh on -"};
    // Neighbours are compared in pairs, which puts the whole chain in order. The dial's
    // start_service has to come before timerd and the services after it.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(fake::call_index(order[i - 1]), fake::call_index(order[i])) << order[i] << "\n"
                                                                              << joined(fake::calls());
}

TEST_F(DeviceBoard, WanwatchGetsTheCountdownFromTheStoreWhenItIsANumber)
{
    struct row {
        const char *value; // nullptr: unset
        const char *argument;
    };
    // Only plain digits pass, five at the most in these rows: "99999" is handed on, while
    // "123456", a sign, letters or even a single trailing newline give the default of 10. Zero is
    // a valid number and is not taken for unset.
    const row rows[] = {{nullptr, "10"}, {"25", "25"},     {"0", "0"},       {"99999", "99999"}, {"abc", "10"},
                        {"-3", "10"},    {"123456", "10"}, {"30\n5", "10"}, {"30\n", "10"}};
    for (const row &r : rows) {
        TearDown();
        SetUp();
        if (r.value != nullptr)
            fake::init_os().store["wanwatch_countdown"] = r.value;
        boot();
        EXPECT_EQ(fake::calls_starting("spawn wanwatch"), std::vector<std::string>{std::string("spawn wanwatch ") +
                                                                                    r.argument})
            << (r.value != nullptr ? r.value : "unset");
    }
}

TEST_F(DeviceBoard, SigusrOneRestartsTheNamedServiceInAChild)
{
    struct row {
        const char *action; // nullptr: unset
        bool called;
        const char *status;
    };
    // Unlike the other tables, these rows share a single boot, so a refused name or a failed child
    // must leave the core fit for the next signal.
    const row rows[] = {
        {"apselect", true, "exited with status 0"},
        // The plug-in has no such entry: the child says so, process 1 goes on.
        {"nosuch", true, "exited with status 255"},
        {nullptr, false, nullptr},
        {"apselect;reboot", false, nullptr},
        // A value of two lines names no service, not the one of its first.
        {"apselect\nreboot", false, nullptr},
        {"apselect\n", false, nullptr},
        // As long as a name may be, and one byte longer.
        {"apselect____________________________________________________62", true, "exited with status 255"},
        {"apselect_____________________________________________________63", false, nullptr},
        // Its first line fills what the core reads: still no name.
        {"apselect____________________________________________________62\nb", false, nullptr},
    };
    boot();
    for (const row &r : rows) {
        // The boot has already recorded a fork_call for wan_redial, and earlier rows left their
        // own calls and lines. Without clearing both, the exact lists and the last console line
        // below would not belong to this row.
        fake::calls().clear();
        fake::init_os().console.clear();
        if (r.action != nullptr)
            fake::init_os().store["action_service"] = r.action;
        else
            fake::init_os().store.erase("action_service");
        init_on_signal(&core, SIGUSR1, 0);
        reap();
        std::string action = r.action != nullptr ? r.action : "";
        // The store is asked exactly once per signal, also when the value is unset or will be
        // refused.
        EXPECT_EQ(fake::calls_starting("run "), std::vector<std::string>{"run nvram get action_service"});
        if (r.called) {
            EXPECT_EQ(fake::calls_starting("fork_call"), std::vector<std::string>{"fork_call " + action});
            EXPECT_EQ(fake::calls_starting("restart_service"), std::vector<std::string>{"restart_service " + action});
            // Skips the first ']' and the blank after it, so that only the child's ending is
            // compared and not what stands before it, which may vary.
            EXPECT_EQ(fake::init_os().console.back().substr(fake::init_os().console.back().find(']') + 2), r.status)
                << joined(fake::init_os().console);
        } else {
            EXPECT_EQ(fake::calls_starting("fork_call").size(), 0u) << action;
            EXPECT_EQ(fake::calls_starting("restart_service").size(), 0u) << action;
        }
        EXPECT_EQ(core.state, INIT_RUNNING);
    }
}

TEST_F(DeviceBoard, SigtermStopsEverythingThenReleasesTheFlashAndReboots)
{
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "/data cannot be unmounted" : "/data unmounted");
        TearDown();
        SetUp();
        fake::init_os().proc_mtd = PROC_MTD;
        boot();
        // This child outlives the TERM, so the stop has to wait for its deadline and send KILL.
        // The clock is moved on by 5000 ms below to get there.
        fake::add_child("holdout", true);
        // Set only after the boot: earlier, the same entry would have refused the mount of /data
        // itself, and there would be no flash to release.
        if (busy)
            fake::init_os().failing_mounts = {"/data"};
        fake::calls().clear();
        init_on_signal(&core, SIGTERM, 0);
        reap();
        fake::init_os().now_ms += 5000;
        init_dispatch(&core);
        // The first sync comes after the processes are gone, so that nothing writes behind it. If
        // /data cannot be unmounted, it is remounted read-only before the second sync and the
        // reboot.
        std::vector<std::string> expected = {"kill_all TERM", "kill_all KILL", "sync", "umount /data"};
        if (busy)
            expected.push_back("mount remount-ro - /data");
        expected.insert(expected.end(), {"sync", "reboot autoboot"});
        std::vector<std::string> seen;
        for (const std::string &c : fake::calls()) {
            if (std::find(expected.begin(), expected.end(), c) != expected.end())
                seen.push_back(c);
        }
        // Calls can go on after the fake's reboot returns, so only the first matches are compared.
        // The min keeps a list that is too short from being padded with empty strings.
        seen.resize(std::min(seen.size(), expected.size()));
        EXPECT_EQ(seen, expected) << joined(fake::calls());
        EXPECT_TRUE(said("rebooting")) << joined(fake::init_os().console);
    }
}

TEST_F(DeviceBoard, SigusrTwoReleasesTheFlashAndPowersOff)
{
    fake::init_os().proc_mtd = PROC_MTD;
    boot();
    fake::calls().clear();
    init_on_signal(&core, SIGUSR2, 0);
    reap();
    // With no child holding out, the stop gets through on the reap alone, without the clock being
    // moved.
    std::vector<std::string> expected = {"kill_all TERM", "sync", "umount /data", "sync", "reboot power_off"};
    std::vector<std::string> seen;
    for (const std::string &c : fake::calls()) {
        if (std::find(expected.begin(), expected.end(), c) != expected.end())
            seen.push_back(c);
    }
    EXPECT_EQ(seen, expected) << joined(fake::calls());
    EXPECT_TRUE(said("powering off")) << joined(fake::init_os().console);
    // The filter above drops calls that are not in the expected list, so a wrong autoboot would go
    // unnoticed without this check.
    EXPECT_EQ(fake::calls_starting("reboot autoboot").size(), 0u);
}

TEST_F(DeviceBoard, EachStepOfTheStopOnASlowFlashBeginsWithTheWatchdogFed)
{
    struct row {
        int signo;
        bool busy; // /data cannot be unmounted: remounted read-only
    };
    const row rows[] = {{SIGTERM, false}, {SIGTERM, true}, {SIGUSR2, false}, {SIGUSR2, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.signo == SIGTERM ? "reboot" : "power off") + (r.busy ? ", /data busy" : ""));
        TearDown();
        SetUp();
        fake::init_os().proc_mtd = PROC_MTD;
        // Put in place before the boot, so that the core finds a watchdog to feed.
        fake::init_os().existing.insert("/dev/watchdog");
        boot();
        if (r.busy)
            fake::init_os().failing_mounts = {"/data"};
        // Each step alone takes two thirds of the watchdog's timeout.
        fake::init_os().slow_step_ms = INIT_WATCHDOG_S * 1000 * 2 / 3;
        init_on_signal(&core, r.signo, 0);
        reap();
        // sync, unmount (and remount), sync, reboot; then the fake's reboot
        // fails and the store is mounted again.
        std::vector<int64_t> unfed = fake::init_os().unfed_ms;
        ASSERT_GE(unfed.size(), r.busy ? 5u : 4u) << joined(fake::calls());
        unfed.resize(r.busy ? 5u : 4u);
        // Zero means that the feed came immediately before the step, not merely some time within
        // the timeout.
        for (size_t i = 0; i < unfed.size(); ++i)
            EXPECT_EQ(unfed[i], 0) << "step " << i << " began " << unfed[i] << " ms after the last feed\n"
                                   << joined(fake::calls());
    }
}

TEST_F(DeviceBoard, ARefusedDeclarationIsNamedOnTheConsoleAndTheOthersStart)
{
    std::map<std::string, std::string> &files = fake::init_os().files;
    files["/etc/services.d/unknown"] = "command sleep 1\nsometimes yes\n";
    files["/etc/services.d/Bad.Name"] = "command sleep 1\n";
    files["/etc/services.d/long"] = "command sleep 1\n#" + std::string(INIT_SERVICE_FILE_MAX, 'x') + "\n";
    boot();
    const std::vector<std::string> &console = fake::init_os().console;
    for (const char *name : {"unknown", "Bad.Name", "long"}) {
        std::string refused = std::string("init: refused /etc/services.d/") + name;
        EXPECT_EQ(std::count_if(console.begin(), console.end(),
                                [&](const std::string &l) { return l.starts_with(refused); }),
                  1)
            << name << "\n"
            << joined(console);
    }
    EXPECT_TRUE(std::any_of(console.begin(), console.end(),
                            [](const std::string &l) { return l.starts_with("init: refused /etc/services.d/unknown, line 2: "); }))
        << joined(console);
    EXPECT_EQ(fake::calls_starting("spawn sleep").size(), 0u);
    // Exactly the four installed services, so a refused file neither starts anything nor takes a
    // good one down with it.
    EXPECT_EQ(fake::calls_starting("spawn").size(), 4u) << joined(fake::calls());
    EXPECT_EQ(fake::init_os().files["/run/services"].substr(0, 8), "syslogd ");
}

TEST_F(DeviceBoard, ServicesBeyondTheBoundAreLeftOutFromTheLastToStart)
{
    // Sixteen more on top of the four installed make twenty, four over the bound. Counting from
    // 100 keeps the names at three digits, so their order by name is also their order by number:
    // s100 to s111 start, s112 to s115 do not.
    for (int i = 0; i < INIT_SERVICE_MAX; ++i)
        fake::init_os().files["/etc/services.d/s" + std::to_string(100 + i)] = "command sleep 1\n";
    boot();
    // The firmware's four start first: all of them, and as many others as
    // there is room for, by name.
    EXPECT_EQ(fake::calls_starting("spawn").size(), static_cast<size_t>(INIT_SERVICE_MAX)) << joined(fake::calls());
    EXPECT_NE(fake::call_index("spawn syslogd -n -C"), fake::calls().size());
    std::vector<std::string> left_out;
    for (const std::string &line : fake::init_os().console) {
        if (line.ends_with(" left out: more than 16 services"))
            left_out.push_back(line);
    }
    // The order is part of the check: the core drops from the end, so the last name is reported
    // first.
    EXPECT_EQ(left_out, (std::vector<std::string>{"init: s115 left out: more than 16 services",
                                                  "init: s114 left out: more than 16 services",
                                                  "init: s113 left out: more than 16 services",
                                                  "init: s112 left out: more than 16 services"}))
        << joined(fake::init_os().console);
}

} // namespace
