// The real init as process 1 of a sandbox of its own, driven through its
// console like an operator would: the boot in order, SIGUSR1 reaching the
// plug-in's restart entry in a child, a plug-in that crashes, the reaping of
// orphans, the console shell started again, and SIGTERM stopping a process
// that ignores it by SIGKILL before the real reboot(2), which ends the
// sandbox's pid namespace as if killed by SIGHUP.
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

#include <regex>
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
class board_console {
public:
    board_console()
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0)
            return;
        std::vector<std::string> args = {SANDBOX_PATH, "--as-init", "--plugin", TEST_PLUGIN};
        for (const std::string &a : split(STORE_SANDBOX_ARGS, '|'))
            args.push_back(a);
        for (const char *a : {"--bind", BRINGUP_HOOK ":/etc/board/bringup", "--", INIT_PATH})
            args.push_back(a);
        std::string path = std::string(TEST_PATH) + ":/usr/bin:/bin";
        fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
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

} // namespace
