// SPDX-License-Identifier: ISC
// The watchdog end to end in the sandbox's network namespace, with the real
// libraries: one end of a veth pair is the WAN port (its carrier drops when
// the peer goes down), processes are named like the PPP daemons, and a
// stand-in plug-in records each re-dial (redial_plugin.cpp).
//
// The watchdog's sleeps are lower bounds, so a re-dial can be shown to come
// no earlier than its countdown allows however slow the machine; nothing
// here assumes that anything happens quickly.
#include "redial.h"
#include "redial_plugin.h"

#include <fwsys/confstore.h>
#include "fw_test.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

using namespace fwtest;

namespace {

constexpr char WAN_PORT[] = "wan0";
constexpr char SERVER[] = "192.0.2.50";
constexpr char WATCHDOG_OUTPUT[] = "/tmp/wanwatch.out";
constexpr auto LONG_WAIT = std::chrono::seconds(60);

double monotonic_now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

int ip_status(const std::string &args, std::string &err)
{
    std::vector<std::string> argv = words(args);
    argv.insert(argv.begin(), IP_COMMAND);
    return run(argv, nullptr, &err);
}

void ip(const std::string &args)
{
    std::string err;
    ASSERT_EQ(ip_status(args, err), 0) << "ip " << args << ": " << err;
}

bool route_to_server_on(const char *ifname)
{
    std::string out;
    run({IP_COMMAND, "-4", "route", "show", "exact", SERVER, "dev", ifname}, &out);
    return !out.empty();
}

// A process of that name, orphaned at once to the sandbox's init so that its
// end leaves no zombie. Returns when the kernel knows it by the name.
pid_t spawn_named(const char *name)
{
    int fds[2];
    if (pipe(fds) < 0)
        return -1;
    pid_t middle = fork();
    if (middle == 0) {
        if (fork() == 0) {
            prctl(PR_SET_NAME, name);
            pid_t self = getpid();
            if (write(fds[1], &self, sizeof self) != sizeof self)
                _exit(1);
            for (;;)
                pause();
        }
        _exit(0);
    }
    close(fds[1]);
    pid_t pid = -1;
    if (read(fds[0], &pid, sizeof pid) != sizeof pid)
        pid = -1;
    close(fds[0]);
    wait_status(middle);
    return pid;
}

bool gone(pid_t pid)
{
    return kill(pid, 0) != 0;
}

struct record {
    std::string kind; // "load", "begin" or "end"
    pid_t pid = 0;
    pid_t ppid = 0;
    double at = 0;
    int link_file = -1;
};

std::vector<record> redial_log()
{
    std::vector<record> out;
    std::istringstream in(read_file(REDIAL_LOG));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        record r;
        fields >> r.kind >> r.pid;
        if (r.kind == "begin")
            fields >> r.ppid >> r.at >> r.link_file;
        out.push_back(r);
    }
    return out;
}

std::vector<record> log_of(const std::string &kind)
{
    std::vector<record> out;
    for (const auto &r : redial_log()) {
        if (r.kind == kind)
            out.push_back(r);
    }
    return out;
}

class Wanwatch : public testing::Test {
protected:
    void SetUp() override
    {
        ip("link add wan0 type veth peer name wan0peer");
        ip("link set wan0 up");
        ip("link set wan0peer up");
        set_protocol("pppoe");
        mkdir("/tmp/ppp", 0755);
        write_file(PPP_LINK_FILE, "ppp0\n");
        unlink(REDIAL_LOG);
        unlink(REDIAL_HOLD);
        unlink(REDIAL_REQUEST_AT_LOAD);
    }

    void TearDown() override
    {
        unlink(REDIAL_HOLD);
        if (watchdog > 0) {
            kill(watchdog, SIGKILL);
            wait_status(watchdog);
            // It has nothing to say unless a fork fails.
            EXPECT_EQ(read_file(WATCHDOG_OUTPUT), "");
        }
        for (const char *name : {"pppd", "pptp", "listen"}) {
            for (pid_t pid : pids_named(name))
                kill(pid, SIGKILL);
        }
        std::string ignored;
        for (const char *link : {"wan0", "ppp0", "lan0"})
            ip_status(std::string("link del ") + link, ignored);
    }

    static void set_protocol(const char *proto)
    {
        nvram_set("wan_proto", proto);
        nvram_set("wan_hwname", WAN_PORT);
        nvram_set("pptp_server_ipaddr", SERVER);
        ASSERT_EQ(nvram_commit(), 0);
    }

    // Interface ppp0 up with an IPv4 address: what the library calls a
    // connection that is up.
    static void connection_up()
    {
        ip("link add ppp0 type veth peer name ppp0peer");
        ip("addr add 192.0.2.20/32 dev ppp0");
        ip("link set ppp0 up");
    }

    void start(const char *countdown)
    {
        watchdog = spawn({WANWATCH_PROGRAM, countdown}, WATCHDOG_OUTPUT, WATCHDOG_OUTPUT);
        ASSERT_GT(watchdog, 0);
        ASSERT_TRUE(wait_until([this] { return between_polls(); })) << "the watchdog never started polling";
    }

    // Asleep in a poll: start-up, the handler included, is behind it, and no
    // re-dial child is under way (the watchdog sleeps only after waiting for
    // one).
    bool between_polls() const
    {
        return read_file("/proc/" + std::to_string(watchdog) + "/wchan").find("nanosleep") != std::string::npos;
    }

    bool running() const
    {
        return waitpid(watchdog, nullptr, WNOHANG) == 0;
    }

    void request_redial() const
    {
        ASSERT_EQ(kill(watchdog, SIGUSR1), 0);
    }

    static bool redials_ended(size_t n)
    {
        return log_of("end").size() >= n;
    }

    pid_t watchdog = -1;
};

TEST_F(Wanwatch, BadCommandLinesExitWith255AndOpenNoPlugin)
{
    for (const auto &argv : std::vector<std::vector<std::string>>{
             {WANWATCH_PROGRAM}, {WANWATCH_PROGRAM, "5", "5"}, {WANWATCH_PROGRAM, "", "", ""}}) {
        SCOPED_TRACE(argv.size());
        std::string out, err;
        EXPECT_EQ(run(argv, &out, &err), 255);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
    }
    EXPECT_TRUE(redial_log().empty());
}

// The request arrives while the watchdog opens the plug-in at start-up: it
// must neither end the watchdog nor be lost.
TEST_F(Wanwatch, RedialRequestDuringStartUpIsCarriedOut)
{
    connection_up();
    write_file(REDIAL_REQUEST_AT_LOAD, "");
    watchdog = spawn({WANWATCH_PROGRAM, "1000"}, WATCHDOG_OUTPUT, WATCHDOG_OUTPUT);
    ASSERT_GT(watchdog, 0);
    ASSERT_TRUE(wait_until([this] { return redials_ended(1) || !running(); }, LONG_WAIT));
    ASSERT_TRUE(running()) << "ended by the request";
    EXPECT_EQ(log_of("begin").size(), 1u);
}

TEST_F(Wanwatch, ConnectionThatStaysDownIsRedialledAfterTheCountdown)
{
    pid_t pppd = spawn_named("pppd");
    double started = monotonic_now();
    start("2");
    ASSERT_TRUE(wait_until([] { return redials_ended(2); }, LONG_WAIT));

    // From start-up and after each re-dial the countdown gives a down
    // connection two polls of a second or more each; the third re-dials.
    const auto begins = log_of("begin");
    EXPECT_GE(begins[0].at - started, 2.9);
    EXPECT_GE(begins[1].at - begins[0].at, 2.9);
    for (const auto &b : begins) {
        EXPECT_EQ(b.ppid, watchdog);
        EXPECT_EQ(b.link_file, 0);
    }
    EXPECT_TRUE(wait_until([pppd] { return gone(pppd); }));

    // The watchdog opened the plug-in once; its children use what they inherit.
    const auto loads = log_of("load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].pid, watchdog);

    EXPECT_TRUE(wait_until([] { return zombies().empty(); }));
    EXPECT_TRUE(running());
}

TEST_F(Wanwatch, PortWithoutLinkKillsPppdEverySixSecondsAndRedialsWhenLinkReturns)
{
    start("1000");
    ip("link set wan0peer down");

    std::vector<double> kills;
    for (int i = 0; i < 3; ++i) {
        pid_t pppd = spawn_named("pppd");
        ASSERT_TRUE(wait_until([pppd] { return gone(pppd); }, LONG_WAIT)) << "kill " << i;
        kills.push_back(monotonic_now());
    }
    // Each poll without link sleeps a second and five more before it reads
    // the port again.
    for (size_t i = 1; i < kills.size(); ++i)
        EXPECT_GE(kills[i] - kills[i - 1], 4.0);
    EXPECT_TRUE(log_of("begin").empty());

    // The re-dial kept pending since the link went is carried out at the
    // first poll with link, long before the countdown of 1000 polls.
    ip("link set wan0peer up");
    ASSERT_TRUE(wait_until([] { return redials_ended(1); }, LONG_WAIT));
    EXPECT_EQ(log_of("begin").size(), 1u);
}

TEST_F(Wanwatch, SigusrRedialsPppoeAtOnceWhileTheConnectionIsUpAndKillsNothingElse)
{
    connection_up();
    ip("route add 192.0.2.50 dev wan0");
    pid_t pppd = spawn_named("pppd");
    pid_t pptp = spawn_named("pptp");
    pid_t listen = spawn_named("listen");
    start("1000");
    ASSERT_TRUE(log_of("begin").empty());

    request_redial();
    ASSERT_TRUE(wait_until([] { return redials_ended(1); }));
    const auto begins = log_of("begin");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].ppid, watchdog);
    EXPECT_EQ(begins[0].link_file, 0);
    // The watchdog itself kills the PPP daemon; the pppoe child kills nothing
    // and leaves the routes alone.
    EXPECT_TRUE(wait_until([pppd] { return gone(pppd); }));
    EXPECT_FALSE(gone(pptp));
    EXPECT_FALSE(gone(listen));
    EXPECT_TRUE(route_to_server_on(WAN_PORT));
}

TEST_F(Wanwatch, PptpDeletesTheServerRouteOnTheWanPortAndKillsEveryPppProcess)
{
    set_protocol("pptp");
    ip("route add 192.0.2.50 dev wan0");
    std::vector<pid_t> procs;
    for (const char *name : {"pppd", "pptp", "pptp", "listen", "listen"})
        procs.push_back(spawn_named(name));
    start("1000");

    request_redial();
    ASSERT_TRUE(wait_until([] { return redials_ended(1); }));
    EXPECT_EQ(log_of("begin").at(0).link_file, 0);
    EXPECT_FALSE(route_to_server_on(WAN_PORT));
    for (pid_t pid : procs)
        EXPECT_TRUE(wait_until([pid] { return gone(pid); })) << pid;
}

TEST_F(Wanwatch, PptpWithoutAServerRouteOnTheWanPortDeletesNoRoute)
{
    set_protocol("pptp");
    ip("link add lan0 type veth peer name lan0peer");
    ip("link set lan0 up");
    ip("route add 192.0.2.50 dev lan0");
    pid_t pptp = spawn_named("pptp");
    start("1000");

    request_redial();
    ASSERT_TRUE(wait_until([] { return redials_ended(1); }));
    EXPECT_EQ(log_of("begin").at(0).link_file, 0);
    EXPECT_TRUE(route_to_server_on("lan0"));
    EXPECT_TRUE(wait_until([pptp] { return gone(pptp); }));
}

TEST_F(Wanwatch, AnotherProtocolRedialsNothing)
{
    set_protocol("dhcp");
    ip("route add 192.0.2.50 dev wan0");
    pid_t pppd = spawn_named("pppd");
    pid_t pptp = spawn_named("pptp");
    pid_t listen = spawn_named("listen");
    start("1000");

    request_redial();
    // The watchdog's own kill of the PPP daemon still happens; once it
    // sleeps again, the re-dial child has come and gone.
    ASSERT_TRUE(wait_until([pppd] { return gone(pppd); }));
    ASSERT_TRUE(wait_until([this] { return between_polls(); }));
    EXPECT_TRUE(log_of("begin").empty());
    EXPECT_TRUE(file_exists(PPP_LINK_FILE));
    EXPECT_FALSE(gone(pptp));
    EXPECT_FALSE(gone(listen));
    EXPECT_TRUE(route_to_server_on(WAN_PORT));
    EXPECT_TRUE(wait_until([] { return zombies().empty(); }));
}

TEST_F(Wanwatch, OneRedialChildAtATimeAndNoZombieLeft)
{
    connection_up();
    write_file(REDIAL_HOLD, "");
    start("1000");

    request_redial();
    ASSERT_TRUE(wait_until([] { return log_of("begin").size() == 1; }));
    // Requests while the child is under way wait for the next poll; the
    // watchdog keeps waiting for its child through them.
    request_redial();
    request_redial();
    unlink(REDIAL_HOLD);
    ASSERT_TRUE(wait_until([] { return redials_ended(2); }, LONG_WAIT));

    const auto log = redial_log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].kind, "load");
    for (size_t i = 1; i + 1 < log.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].kind, "begin");
        EXPECT_EQ(log[i + 1].kind, "end");
        EXPECT_EQ(log[i + 1].pid, log[i].pid);
    }
    EXPECT_NE(log[1].pid, log[3].pid);
    EXPECT_TRUE(wait_until([] { return zombies().empty(); }));
    EXPECT_TRUE(running());
}

} // namespace
