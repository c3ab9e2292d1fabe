// SPDX-License-Identifier: ISC
// The sandbox itself: what every other test relies on for its safety.
#include "fw_test.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

using namespace fwtest;

// Checks from the inside what the sandbox gives a test: its process numbers, a clock that cannot
// be set, private directories, and an init that records signals and syslog lines and reaps
// orphans. Signals and log lines are recorded by another process, so the tests poll with
// wait_until() before they look at a record.
TEST(Sandbox, CommandIsProcessTwoUnderRecordingInit)
{
    EXPECT_EQ(getpid(), 2);
    EXPECT_EQ(getppid(), 1);
}

TEST(Sandbox, SettingTheClockIsRefused)
{
    timeval tv{218160000, 0};
    EXPECT_EQ(settimeofday(&tv, nullptr), -1);
    EXPECT_EQ(errno, EPERM);
}

TEST(Sandbox, TmpAndRunArePrivateAndPluginAbsent)
{
    EXPECT_FALSE(file_exists("/tmp/ipc_timerproc"));
    EXPECT_FALSE(file_exists("/lib/services.so"));
    write_file("/tmp/probe", "x");
    EXPECT_EQ(read_file("/tmp/probe"), "x");
}

TEST(Sandbox, InitRecordsSignalsWithSender)
{
    size_t before = count_init_signals("SIGUSR1");
    ASSERT_EQ(kill(1, SIGUSR1), 0);
    // Compared with the count taken before the kill, so signals recorded earlier do not matter.
    ASSERT_TRUE(wait_until([&] { return count_init_signals("SIGUSR1") == before + 1; }));
    ASSERT_EQ(kill(1, SIGTERM), 0);
    ASSERT_TRUE(wait_until([] { return count_init_signals("SIGTERM") == 1; }));
    EXPECT_EQ(init_signals().back().sender, getpid());
}

TEST(Sandbox, DevLogReachesTheSyslogRecord)
{
    syslog(LOG_INFO, "probe line %d", 7);
    ASSERT_TRUE(wait_until([] { return !syslog_lines().empty(); }));
    const std::string line = syslog_lines().back();
    // The priority is facility times 8 plus severity: user (1) and info (6) give 14.
    EXPECT_EQ(line.rfind("<14>", 0), 0u) << line;
    EXPECT_NE(line.find(": probe line 7"), std::string::npos) << line;
}

TEST(Sandbox, OrphansAreReaped)
{
    pid_t middle = fork();
    if (middle == 0) {
        // The middle process exits at once, which leaves its child to process 1; only init can
        // reap that one.
        if (fork() == 0)
            _exit(0);
        _exit(0);
    }
    wait_status(middle);
    EXPECT_TRUE(wait_until([] { return zombies().empty(); }));
}

TEST(Sandbox, ProcessGroupStaysInside)
{
    // Process 1 leads its own session, so kill(0, ...) from inside can only
    // reach processes of the sandbox.
    EXPECT_EQ(getsid(1), 1);
    EXPECT_EQ(getpgid(0), 1);
}
