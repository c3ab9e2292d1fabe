// SPDX-License-Identifier: ISC
// WlanTrack end to end in the sandbox: the real timerd, the real libraries
// with the simulated board, armed with timerctl and read back with nvram.
#include "board_writer.h"
#include "fw_test.h"
#include <fwsys/timerproc_msg.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace fwtest;

namespace {

// Runs under qemu on shared machines take their time.
constexpr std::chrono::seconds PATIENCE{90};
// Long enough for several runs of a procedure armed every 2 s: how long a
// test watches for something that must not happen.
constexpr std::chrono::seconds QUIET{10};

const std::string OLD_BSSID = "02:1A:2B:3C:4D:5E";
const std::string NEW_BSSID = "02:99:88:77:66:55";

std::string nvram_get(const std::string &name)
{
    std::string out;
    if (run({NVRAM_PATH, "get", name}, &out) != 0)
        return "(unset)";
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

void nvram(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {NVRAM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    ASSERT_EQ(run(argv, nullptr, &err), 0) << err;
}

void timerctl(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {TIMERCTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string err;
    ASSERT_EQ(run(argv, nullptr, &err), 0) << err;
}

// The board's scan: a neighbour, and the configured network on channel.
void scan_upstream(const std::string &bssid, int channel)
{
    fwboard::set_scan({{{"02:00:00:00:00:07", 1, "Neighbour"}, {bssid, channel, "Upstream"}}});
}

std::vector<std::string> wlan_track_lines()
{
    std::vector<std::string> out;
    for (const std::string &line : syslog_lines()) {
        if (line.find("WlanTrack") != std::string::npos)
            out.push_back(line);
    }
    return out;
}

// Counts the opens of each file of the board directory: every run of
// WlanTrack reads "wlan_sta" first.
class board_reads {
public:
    board_reads() : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd, 0) << strerror(errno);
        EXPECT_GE(inotify_add_watch(fd, fwboard::dir().c_str(), IN_OPEN), 0) << strerror(errno);
    }
    ~board_reads()
    {
        close(fd);
    }
    int count(const std::string &name)
    {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            for (char *p = buf; p < buf + n;) {
                const inotify_event *e = reinterpret_cast<const inotify_event *>(p);
                if (e->len > 0)
                    ++counts[e->name];
                p += sizeof *e + e->len;
            }
        }
        return counts[name];
    }

private:
    int fd;
    std::map<std::string, int> counts;
};

// The store configured for the old access point, the client disconnected
// and the network seen at a new address on a new channel, timerd started.
class WlanTrackEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        nvram({"set", "apselect=" + OLD_BSSID, "set", "apcli_ssid=Upstream", "set", "apcli_channel=6", "set",
               "wl0_ssid=Upstream", "set", "wl0_channel=6", "unset", "action_service"});
        fwboard::set_wlan_sta(false);
        scan_upstream(NEW_BSSID, 11);
        signals_before = count_init_signals("SIGUSR1");
        lines_before = wlan_track_lines().size();

        unlink(TIMERPROC_SOCKET);
        daemon = spawn({TIMERD_PATH}, "", "/tmp/timerd.err");
        ASSERT_TRUE(wait_until(
            [] {
                struct stat st;
                return stat(TIMERPROC_SOCKET, &st) == 0 && S_ISSOCK(st.st_mode);
            },
            PATIENCE))
            << read_file("/tmp/timerd.err");
    }

    void TearDown() override
    {
        kill(daemon, SIGKILL);
        wait_status(daemon);
    }

    bool followed(const std::string &channel)
    {
        return nvram_get("apselect") == NEW_BSSID && nvram_get("apcli_channel") == channel;
    }

    void expect_untouched()
    {
        EXPECT_EQ(nvram_get("apselect"), OLD_BSSID);
        EXPECT_EQ(nvram_get("apcli_channel"), "6");
        EXPECT_EQ(nvram_get("wl0_channel"), "6");
        EXPECT_EQ(nvram_get("action_service"), "(unset)");
        EXPECT_EQ(wlan_track_lines().size(), lines_before);
        EXPECT_EQ(count_init_signals("SIGUSR1"), signals_before);
    }

    pid_t daemon = -1;
    size_t signals_before = 0;
    size_t lines_before = 0;
    board_reads reads;
};

TEST_F(WlanTrackEndToEnd, FollowsTheAccessPointOnceThenStops)
{
    timerctl({"11", "--interval", "2", "--fork", "--repeat"});
    ASSERT_TRUE(wait_until([&] { return followed("11"); }, PATIENCE)) << nvram_get("apselect");
    EXPECT_EQ(nvram_get("apcli_ssid"), "Upstream");
    EXPECT_EQ(nvram_get("wl0_ssid"), "Upstream");
    EXPECT_EQ(nvram_get("wl0_channel"), "11");
    EXPECT_EQ(nvram_get("action_service"), "apselect");

    ASSERT_TRUE(wait_until([&] { return wlan_track_lines().size() == lines_before + 1; }, PATIENCE));
    const std::string line = wlan_track_lines().back();
    EXPECT_EQ(line.rfind("<14>", 0), 0u) << "LOG_USER | LOG_INFO: " << line;
    const std::string text = "timerd: WlanTrack update STA to apselect=[" + NEW_BSSID + "] ssid=[Upstream] channel=[11]";
    EXPECT_TRUE(line.ends_with(" " + text)) << line;

    ASSERT_TRUE(wait_until([&] { return count_init_signals("SIGUSR1") == signals_before + 1; }, PATIENCE));
    const signal_record sig = init_signals().back();
    EXPECT_NE(sig.sender, daemon) << "sent by the run's child";
    struct stat store;
    ASSERT_EQ(stat(STORE_FILE, &store), 0);
    EXPECT_LE(store.st_mtim.tv_sec + store.st_mtim.tv_nsec / 1e9, sig.realtime) << "signalled after the commit";

    // It stopped itself: the network moving again goes unnoticed.
    const int runs = reads.count("wlan_sta");
    EXPECT_GE(runs, 1);
    scan_upstream(NEW_BSSID, 13);
    EXPECT_FALSE(wait_until([&] { return reads.count("wlan_sta") > runs || followed("13"); }, QUIET));
    EXPECT_EQ(wlan_track_lines().size(), lines_before + 1);
    EXPECT_EQ(count_init_signals("SIGUSR1"), signals_before + 1);
}

TEST_F(WlanTrackEndToEnd, ArmedWithoutForkReadsAndWritesNothing)
{
    timerctl({"11", "--interval", "1", "--repeat"});
    EXPECT_FALSE(wait_until([&] { return reads.count("wlan_sta") > 0 || wlan_track_lines().size() > lines_before; }, QUIET));
    expect_untouched();

    // The same set-up does follow the network once runs are forked.
    timerctl({"11", "--interval", "1", "--fork", "--repeat"});
    EXPECT_TRUE(wait_until([&] { return followed("11"); }, PATIENCE));
}

TEST_F(WlanTrackEndToEnd, ConnectedStopsItselfAndWritesNothing)
{
    fwboard::set_wlan_sta(true);
    timerctl({"11", "--interval", "2", "--fork", "--repeat"});
    ASSERT_TRUE(wait_until([&] { return reads.count("wlan_sta") >= 1; }, PATIENCE));

    // Stopped: a disconnected client with the network moved goes unnoticed.
    const int runs = reads.count("wlan_sta");
    fwboard::set_wlan_sta(false);
    EXPECT_FALSE(wait_until([&] { return reads.count("wlan_sta") > runs; }, QUIET));
    EXPECT_EQ(reads.count("scan"), 0);
    expect_untouched();
}

// A store with no room for the update: the run says so at LOG_ERR, does
// not signal process 1 and leaves WlanTrack armed, so that a later run
// applies the change once there is room.
TEST_F(WlanTrackEndToEnd, UpdateThatDoesNotFitIsNotAnnouncedAndIsRetried)
{
    struct stat st;
    ASSERT_EQ(stat(STORE_FILE, &st), 0);
    // "filler" NUL value NUL, leaving 10 bytes: the update needs more (a
    // longer channel twice, and action_service).
    const size_t filler = STORE_CAPACITY - 10 - static_cast<size_t>(st.st_size) - 8;
    nvram({"set", "filler=" + std::string(filler, 'x')});
    timerctl({"11", "--interval", "2", "--fork", "--repeat"});

    const auto failures = [] {
        size_t n = 0;
        for (const std::string &line : wlan_track_lines())
            n += line.rfind("<11>", 0) == 0 && line.find("timerd: WlanTrack cannot commit apselect=[" + NEW_BSSID +
                                                           "] ssid=[Upstream] channel=[11]: ") != std::string::npos;
        return n;
    };
    ASSERT_TRUE(wait_until([&] { return failures() >= 1; }, PATIENCE));
    EXPECT_EQ(nvram_get("apselect"), OLD_BSSID);
    EXPECT_EQ(nvram_get("action_service"), "(unset)");
    EXPECT_EQ(count_init_signals("SIGUSR1"), signals_before);

    nvram({"unset", "filler"});
    ASSERT_TRUE(wait_until([&] { return followed("11"); }, PATIENCE));
    EXPECT_EQ(nvram_get("action_service"), "apselect");
    EXPECT_TRUE(wait_until([&] { return count_init_signals("SIGUSR1") == signals_before + 1; }, PATIENCE));
}

} // namespace
