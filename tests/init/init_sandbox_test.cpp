// SPDX-License-Identifier: ISC
// The real init as process 1 of a sandbox of its own, driven through its
// console like an operator would: the boot in order, SIGUSR1 reaching the
// plug-in's restart entry in a child, a plug-in that crashes, the reaping of
// orphans, the console shell started again, and SIGTERM stopping a process
// that ignores it by SIGKILL before the real reboot(2), which ends the
// sandbox's pid namespace as if killed by SIGHUP (a power off: SIGINT).
// Then the descriptors each kind of child holds, the watchdog's feeds into
// a file in its place, and a console that is never read.
#include "fw_test.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Machines are shared, and under qemu every program is slower.
constexpr int DEADLINE_MS = 120000;

int64_t now_ms()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(sep, at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The init in its sandbox, with its console (standard input and output) on
// two pipes.
// A descriptor the init's starter leaves open for it.
constexpr int INHERITED_FD = 7;

class board_console {
public:
    // binds: more --bind SRC:DST for the sandbox; services: the
    // directory of declarations on /etc/services.d.
    explicit board_console(const std::vector<std::string> &binds = {}, const char *services = SERVICES_DIR)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0)
            return;
        std::vector<std::string> args = {SANDBOX_PATH, "--as-init", "--plugin", TEST_PLUGIN};
        for (const std::string &a : split(STORE_SANDBOX_ARGS, '|'))
            args.push_back(a);
        for (const std::string &b : binds) {
            args.push_back("--bind");
            args.push_back(b);
        }
        args.push_back("--bind");
        args.push_back(std::string(services) + ":/etc/services.d");
        for (const char *a : {"--bind", BRINGUP_HOOK ":/etc/board/bringup", "--", INIT_PATH})
            args.push_back(a);
        std::string path = std::string(TEST_PATH) + ":/usr/bin:/bin";
        fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            dup2(out[1], INHERITED_FD);
            setenv("PATH", path.c_str(), 1);
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }

    ~board_console()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(to_);
        close(from_);
    }

    // A command line for the console shell.
    void type(const std::string &line)
    {
        std::string text = line + "\n";
        ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Waits for a line matching re after the last line found; its groups.
    std::vector<std::string> expect(const std::string &re)
    {
        std::regex pattern(re);
        int64_t deadline = now_ms() + DEADLINE_MS;
        for (;;) {
            size_t end;
            while ((end = output_.find('\n', searched_)) != std::string::npos) {
                std::string line = output_.substr(searched_, end - searched_);
                searched_ = end + 1;
                std::smatch m;
                if (std::regex_search(line, m, pattern)) {
                    std::vector<std::string> groups(m.begin(), m.end());
                    groups.resize(std::max<size_t>(groups.size(), 4));
                    return groups;
                }
            }
            if (!read_some(deadline)) {
                ADD_FAILURE() << "no line matching /" << re << "/ in the console:\n" << output_;
                return std::vector<std::string>(4);
            }
        }
    }

    // Waits for the boot and the change it applies, which the test's
    // plug-in does not have.
    void booted()
    {
        expect(R"(^init: boot 1 complete$)");
        expect(R"(^init: apselect\[[0-9]+\] exited with status 255$)");
    }

    // Waits for the sandbox to end; its exit status.
    int exit_status()
    {
        int64_t deadline = now_ms() + DEADLINE_MS;
        while (read_some(deadline)) {
        }
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_)
            return -1;
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Waits for the sandbox to end without reading its console; its exit
    // status, -1 at the deadline.
    int exit_status_unread()
    {
        int64_t deadline = now_ms() + DEADLINE_MS;
        while (now_ms() < deadline) {
            int status = 0;
            pid_t pid = waitpid(pid_, &status, WNOHANG);
            if (pid == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // The sandbox's end is not a descriptor to poll: a short look
            // at a time, up to the deadline.
            poll(nullptr, 0, 100);
        }
        return -1;
    }

    const std::string &output() const { return output_; }

    // Where expect stands, to look again from there for lines whose order
    // between two processes is not fixed.
    size_t mark() const { return searched_; }
    void rewind(size_t mark) { searched_ = mark; }

    // Where line (exactly) is in the output; npos when it is not.
    size_t position(const std::string &line) const { return ("\n" + output_).find("\n" + line + "\n"); }

private:
    // More output, until the deadline; false at its end or the deadline.
    bool read_some(int64_t deadline)
    {
        int64_t left = deadline - now_ms();
        pollfd p {from_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(from_, buf, sizeof buf);
        if (n <= 0)
            return n < 0 && errno == EINTR;
        output_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    bool ended_ = false;
    std::string output_;
    size_t searched_ = 0; // lines before it were looked at
};

TEST(InitAsProcessOne, BootsAppliesChangesReapsAndReboots)
{
    board_console board;

    // The boot, each step after the one before.
    board.expect(R"(^init: started bringup\[[0-9]+\]$)");
    board.expect(R"(^bring-up hook: ran as [0-9]+$)");
    board.expect(R"(^init: bringup\[[0-9]+\] exited with status 0$)");
    board.expect(R"(^init: started syslogd\[[0-9]+\]: syslogd -n -C$)");
    board.expect(R"(^init: dialling the WAN: wan_redial\[[0-9]+\]$)");
    board.expect(R"(^init: started timerd\[[0-9]+\]$)");
    board.expect(R"(^init: started wanwatch\[[0-9]+\]: wanwatch 10$)");
    board.expect(R"(^init: started buttond\[[0-9]+\]$)");
    board.expect(R"(^init: console shell sh\[[0-9]+\] on )");
    board.expect(R"(^init: boot 1 complete$)");
    // The change applied at every boot; the test's plug-in has none.
    board.expect("^init: apply apselect$");
    board.expect(R"(^init: apselect\[[0-9]+\] exited with status 255$)");
    // The log daemon had /dev/log before the link was dialled: the plug-in's
    // line reached it, from a child of process 1.
    EXPECT_NE(board.position("syslogd: started with -n -C"), std::string::npos) << board.output();
    std::smatch redial;
    std::string text = board.output();
    ASSERT_TRUE(std::regex_search(text, redial, std::regex("start_wan_redial in pid ([0-9]+)"))) << text;
    EXPECT_NE(redial[1].str(), "1");

    board.type("echo console-ready");
    board.expect("^console-ready$");

    // SIGUSR1: the change named in the store, through the plug-in, in a child.
    board.type("nvram set action_service=testchange && kill -USR1 1");
    board.expect(R"(^init: SIGUSR1 from \S+: action_service=testchange$)");
    board.expect("^init: apply testchange$");
    size_t applied = board.mark();
    std::string pid = board.expect(R"(^init: testchange\[([0-9]+)\] exited with status 0$)")[1];
    board.rewind(applied);
    board.expect("restart_testchange in pid " + pid + "$");

    // A plug-in that crashes takes only its child down.
    board.type("nvram set action_service=crash && kill -USR1 1");
    board.expect(R"(^init: crash\[[0-9]+\] killed by SIGABRT$)");
    board.type("nvram unset action_service && kill -USR1 1");
    board.expect(R"(^init: nothing to apply for ""$)");

    // An orphan is reaped by process 1, and no zombie is left.
    board.type("sh -c 'sleep 0.2 & echo orphan $!'");
    std::string orphan = board.expect("^orphan ([0-9]+)$")[1];
    board.expect(R"(^init: sleep\[)" + orphan + R"(\] exited with status 0$)");
    board.type("echo zombies $(cat /proc/[0-9]*/stat 2>/dev/null | awk '$3 == \"Z\"' | wc -l)");
    board.expect("^zombies 0$");

    // The console shell comes back when it ends.
    board.type("exit");
    board.expect(R"(^init: sh\[[0-9]+\] exited with status 0$)");
    board.expect(R"(^init: console shell sh\[[0-9]+\] on )");
    board.type("echo console-again");
    board.expect("^console-again$");

    // SIGTERM: every process asked to end, one that ignores it killed after
    // the grace period, then the reboot. It ignores the console's hang-up
    // too, as it is in the console shell's process group.
    board.type("sh -c 'trap \"\" TERM HUP; echo holdout $$; exec sleep 1000' &");
    std::string holdout = board.expect("^holdout ([0-9]+)$")[1];
    board.type("kill -TERM 1");
    board.expect(R"(^init: SIGTERM from sh\[[0-9]+\]: reboot$)");
    board.expect("^init: stopping all processes$");
    board.expect(R"(^init: processes left after [0-9]+ ms: SIGKILL$)");
    board.expect(R"(^init: sleep\[)" + holdout + R"(\] killed by SIGKILL$)");
    board.expect("^init: rebooting$");
    size_t kill_line = board.output().find("SIGKILL\n");
    size_t timerd_end = board.output().find(R"(killed by SIGTERM)");
    EXPECT_LT(timerd_end, kill_line) << board.output();
    EXPECT_EQ(board.exit_status(), 128 + SIGHUP) << board.output();
}

TEST(InitAsProcessOne, SupervisesTheDeclaredServicesAndSkipsARefusedOne)
{
    board_console board({}, SERVICES_REFUSED_DIR);
    // Named with its line and why; the others start.
    board.expect(R"(^init: refused /etc/services.d/broken, line 4: .+$)");
    board.expect(R"(^init: started syslogd\[[0-9]+\]: syslogd -n -C$)");
    board.expect(R"(^init: started timerd\[[0-9]+\]$)");
    board.expect(R"(^init: started wanwatch\[[0-9]+\]: wanwatch 10$)");
    board.expect(R"(^init: started buttond\[[0-9]+\]$)");
    // Its handover and the boot's end come in either order.
    size_t started = board.mark();
    board.booted();
    board.rewind(started);
    board.expect(R"(^init: buttond runs as buttond\[[0-9]+\]$)");
    EXPECT_EQ(board.output().find("broken"), board.output().rfind("broken")) << board.output();

    // The status, a line for each, read as an operator would.
    board.type("cat /run/services; echo status-end");
    std::string timerd = board.expect(R"(^timerd state=running pid=([0-9]+) ends=0 given_up=no$)")[1];
    board.expect(R"(^buttond state=running pid=[0-9]+ ends=0 given_up=no$)");
    board.expect("^status-end$");

    // One killed starts again, and the status says it ended.
    board.type("kill -9 " + timerd);
    board.expect(R"(^init: timerd\[)" + timerd + R"(\] killed by SIGKILL$)");
    board.expect(R"(^init: timerd starts again in 5 s$)");
    board.expect(R"(^init: started timerd\[[0-9]+\]$)");
    board.type("grep timerd /run/services");
    board.expect(R"(^timerd state=running pid=[0-9]+ ends=1 given_up=no$)");
    board.type("ls /run; echo ls-end");
    board.expect("^ls-end$");
    EXPECT_EQ(board.output().find("services.new"), std::string::npos) << "a temporary name left behind";

    board.type("kill -HUP 1");
    board.expect(R"(^init: SIGHUP from sh\[[0-9]+\]: 0 given-up services start again$)");
}

// The descriptors of a process as the console shell shows them: number to
// target, and "flags" to the octal open flags of its standard output.
std::map<std::string, std::string> descriptors(board_console &board, const std::string &pid)
{
    board.type("printf 'fds of " + pid + ":'; for f in /proc/" + pid +
               "/fd/*; do printf ' %s=%s' \"${f##*/}\" \"$(readlink $f)\"; done; "
               "printf ' flags=%s\\n' \"$(awk '/^flags/ {print $2}' /proc/" + pid + "/fdinfo/1)\"");
    std::string line = board.expect("^fds of " + pid + ":(.*)$")[1];
    std::map<std::string, std::string> fds;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        size_t eq = word.find('=');
        if (eq != std::string::npos)
            fds[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fds;
}

// The open flags of one of this process's descriptors as /proc shows them.
unsigned long fdinfo_flags(int fd)
{
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string key, value;
    while (info >> key >> value) {
        if (key == "flags:")
            return std::stoul(value, nullptr, 8);
    }
    return 0;
}

// /proc numbers the flags as the running kernel does, which under qemu-user
// is the build machine's and not the target's O_NONBLOCK: learn the bit from
// a pipe set non-blocking through the C library.
unsigned long kernel_nonblock_bit()
{
    int p[2];
    if (pipe(p) < 0)
        return O_NONBLOCK;
    unsigned long blocking = fdinfo_flags(p[0]);
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    unsigned long bit = fdinfo_flags(p[0]) & ~blocking;
    close(p[0]);
    close(p[1]);
    return bit;
}

bool nonblocking(const std::string &octal_flags)
{
    static const unsigned long bit = kernel_nonblock_bit();
    return bit != 0 && (std::stoul(octal_flags, nullptr, 8) & bit) != 0;
}

// A file bound on /dev/watchdog takes the init's feeds.
class watchdog_file {
public:
    // In the working directory: the sandbox's /tmp is its own.
    watchdog_file()
    {
        char dir[4096];
        if (getcwd(dir, sizeof dir) == nullptr)
            return;
        std::string name = std::string(dir) + "/init-watchdog-XXXXXX";
        int fd = mkstemp(name.data());
        if (fd >= 0)
            close(fd);
        path_ = name;
    }
    ~watchdog_file() { unlink(path_.c_str()); }
    std::string bind() const { return path_ + ":/dev/watchdog"; }
    std::string text() const
    {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

TEST(InitAsProcessOne, EachKindOfChildHoldsOnlyItsOwnDescriptorsAndTheWatchdogIsFed)
{
    watchdog_file watchdog;
    board_console board({watchdog.bind()});
    board.expect(R"(^init: watchdog /dev/watchdog: 30 s, fed every 5 s$)");
    size_t booted = board.mark();
    std::string timerd = board.expect(R"(^init: started timerd\[([0-9]+)\]$)")[1];
    std::string buttond = board.expect(R"(^init: buttond runs as buttond\[([0-9]+)\]$)")[1];
    board.rewind(booted);
    board.booted();
    board.type("nvram set action_service=hang && kill -USR1 1");
    std::string hang = board.expect("restart_hang in pid ([0-9]+)$")[1];

    // Process 1 itself: what its starter left open is closed; it holds its
    // signals, the watchdog, and the console opened anew for its lines.
    std::map<std::string, std::string> init = descriptors(board, "1");
    EXPECT_EQ(init.count(std::to_string(INHERITED_FD)), 0u) << "an inherited descriptor is kept";
    std::string held;
    std::set<std::string> own; // what its descriptors from 3 up lead to
    for (const auto &[fd, target] : init) {
        held += " " + fd + "=" + target;
        if (fd != "flags" && std::stoi(fd) >= 3)
            own.insert(target);
    }
    EXPECT_NE(held.find("=/dev/watchdog"), std::string::npos) << held;
    EXPECT_NE(held.find("signalfd"), std::string::npos) << held;

    struct row {
        const char *kind;
        std::string pid;
    };
    const row rows[] = {{"daemon started by exec", timerd}, {"daemon that detached", buttond},
                        {"plug-in child, forked only", hang}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.kind);
        std::map<std::string, std::string> fds = descriptors(board, r.pid);
        EXPECT_EQ(fds["0"], "/dev/null");
        ASSERT_FALSE(fds["flags"].empty());
        EXPECT_TRUE(nonblocking(fds["flags"])) << "its output can block it: flags " << fds["flags"];
        EXPECT_EQ(fds["1"], fds["2"]);
        for (const auto &[fd, target] : fds) {
            EXPECT_EQ(target.find("signalfd"), std::string::npos) << fd << " is process 1's signals";
            EXPECT_NE(target, "/dev/watchdog") << fd;
            EXPECT_NE(fd, std::to_string(INHERITED_FD)) << target;
            // Whatever else process 1 holds (its console's own opening, a
            // pipe, a socket): a child's from 3 up is none of it.
            bool from_three = fd != "flags" && std::stoi(fd) >= 3;
            EXPECT_FALSE(from_three && own.contains(target)) << fd << "=" << target << " is process 1's:" << held;
        }
    }
    // Only the console shell keeps a blocking terminal.
    board.type("echo shell-flags $(awk '/^flags/ {print $2}' /proc/$$/fdinfo/1)");
    EXPECT_FALSE(nonblocking(board.expect("^shell-flags ([0-7]+)$")[1]));

    // Fed from the loop, with a byte that is never the magic close.
    int64_t deadline = now_ms() + DEADLINE_MS;
    while (watchdog.text().size() < 2 && now_ms() < deadline) {
        board.type("sleep 1; echo slept");
        board.expect("^slept$");
    }
    std::string feeds = watchdog.text();
    EXPECT_GE(feeds.size(), 2u);
    EXPECT_EQ(feeds.find_first_not_of('\n'), std::string::npos) << feeds;

    // A power off, as busybox's poweroff asks: the pid namespace ends as if
    // by SIGINT.
    board.type("kill -USR2 1");
    board.expect(R"(^init: SIGUSR2 from \S+: power off$)");
    board.expect("^init: powering off$");
    EXPECT_EQ(board.exit_status(), 128 + SIGINT) << board.output();
}

TEST(InitAsProcessOne, AChangeEndsWithTheProcessesItLeftInItsGroup)
{
    board_console board;
    board.booted();
    board.type("nvram set action_service=leaver && kill -USR1 1");
    board.expect("^init: apply leaver$");
    size_t applied = board.mark();
    std::vector<std::string> left =
        board.expect(R"(restart_leaver left ([0-9]+) in its group and ([0-9]+) in a session of its own$)");
    board.rewind(applied);
    board.expect(R"(^init: leaver\[[0-9]+\] exited with status 0$)");
    board.expect(R"(^init: leaver\[)" + left[1] + R"(\] killed by SIGKILL$)");
    // A daemon it started in a session of its own, as pppd, runs on.
    board.type("kill -0 " + left[2] + " && echo session-alive");
    board.expect("^session-alive$");
    board.type("kill -TERM 1");
    EXPECT_EQ(board.exit_status(), 128 + SIGHUP) << board.output();
}

TEST(InitAsProcessOne, ADamagedStoreIsReadThroughItsLastGoodCopy)
{
    board_console board;
    board.booted();
    // Two commits, the last one's file then damaged: the first is the last
    // good copy.
    board.type("nvram set wanwatch_countdown=30 set action_service=testchange && nvram set other=1 && "
               "printf damaged | dd of=" STORE_FILE " bs=1 seek=16 conv=notrunc 2>/dev/null && echo damaged");
    board.expect("^damaged$");
    size_t damaged = board.mark();
    board.type("kill -USR1 1");
    board.expect(R"(^init: SIGUSR1 from \S+: action_service=testchange$)");
    board.expect("^init: apply testchange$");
    board.expect(R"(^init: testchange\[[0-9]+\] exited with status 0$)");
    // nvram's word on the damage reaches the console, as the daemons' do.
    board.rewind(damaged);
    board.expect("^nvram: " STORE_FILE ": damaged image; reading the last good copy ");
    board.type("pkill -x wanwatch");
    board.expect(R"(^init: started wanwatch\[[0-9]+\]: wanwatch 30$)");
    board.type("kill -TERM 1");
    EXPECT_EQ(board.exit_status(), 128 + SIGHUP) << board.output();
}

TEST(InitAsProcessOne, AConsoleThatIsNeverReadHoldsNothingUp)
{
    board_console board;
    board.expect(R"(^init: boot 1 complete$)");
    board.type("echo console-ready");
    board.expect("^console-ready$");
    // The console's pipe filled by a writer that is never read, then a
    // storm of changes, a daemon's end, and a reboot: none may wait.
    board.type("(head -c 1000000 /dev/zero | tr '\\0' x &); sleep 1; "
               "for i in $(seq 200); do kill -USR1 1; done; pkill -KILL -x timerd; sleep 1; kill -TERM 1");
    EXPECT_EQ(board.exit_status_unread(), 128 + SIGHUP) << "process 1 waited for its console";
}

} // namespace
