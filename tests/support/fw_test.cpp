// SPDX-License-Identifier: ISC
#include "fw_test.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fwtest {

// Checks before it sleeps, so a condition that already holds costs no wait. Past the deadline cond
// gets one last call, as it may have come true while this process was not running.
bool wait_until(const std::function<bool()> &cond, std::chrono::milliseconds deadline)
{
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string read_file(const std::string &path)
{
    // Reads to the end instead of asking for the size, which /proc files report as 0.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool file_exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

namespace {

void redirect(const std::string &path, int target)
{
    // With no path the stream stays the one inherited from the test.
    if (path.empty())
        return;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, target);
        close(fd);
    }
}

std::string temp_path(const char *tag)
{
    // The pid keeps test processes apart, the serial the calls within one process.
    static int serial;
    return "/tmp/.fwtest-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + tag;
}

} // namespace

pid_t spawn(const std::vector<std::string> &argv, const std::string &out_file, const std::string &err_file)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        redirect(out_file, 1);
        redirect(err_file, 2);
        std::vector<char *> args;
        // The pointers lead into argv's own strings, which must live until execv. argv needs at
        // least one element, as args[0] is the path to run.
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        perror(args[0]);
        // Skips the exit handlers copied from the test process; run() reports this 127 when the
        // program could not be started.
        _exit(127);
    }
    return pid;
}

pid_t spawn_preloaded(const std::string &lib, const std::vector<std::string> &argv, const std::string &out_file,
                      const std::string &err_file)
{
    const char *asan = getenv("ASAN_OPTIONS");
    const std::string saved_asan = asan ? asan : "";
    // The sanitizer runtime refuses to come second unless this check is off. It is set in the
    // test's own environment, which execv hands on; options already there stay in front, so "a=1"
    // becomes "a=1:verify_asan_link_order=0".
    setenv("ASAN_OPTIONS", (saved_asan + ":verify_asan_link_order=0").c_str(), 1);
    // Under qemu-user only the program's own loader may be handed the
    // library: the build machine's, which loads qemu, would refuse it aloud.
    const bool under_qemu = getenv("QEMU_LD_PREFIX") != nullptr;
    if (under_qemu)
        setenv("QEMU_SET_ENV", ("LD_PRELOAD=" + lib).c_str(), 1);
    else
        setenv("LD_PRELOAD", lib.c_str(), 1);
    const pid_t pid = spawn(argv, out_file, err_file);
    // The child took its copy of the environment at the fork, so undoing the changes here reaches
    // only later spawns.
    unsetenv(under_qemu ? "QEMU_SET_ENV" : "LD_PRELOAD");
    if (asan)
        setenv("ASAN_OPTIONS", saved_asan.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    return pid;
}

int wait_status(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int run(const std::vector<std::string> &argv, std::string *out, std::string *err)
{
    std::string out_path = out ? temp_path(".out") : "";
    std::string err_path = err ? temp_path(".err") : "";
    // Waits for the end before reading, so that the files are complete.
    int status = wait_status(spawn(argv, out_path, err_path));
    if (out) {
        *out = read_file(out_path);
        unlink(out_path.c_str());
    }
    if (err) {
        *err = read_file(err_path);
        unlink(err_path.c_str());
    }
    // Without WUNTRACED waitpid reports only ended processes, so what did not exit was killed:
    // SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<signal_record> init_signals()
{
    std::vector<signal_record> records;
    std::istringstream in(read_file("/run/sandbox/signals"));
    signal_record r;
    // Ends at the first record that is cut short or does not parse; a missing file gives no
    // records.
    while (in >> r.name >> r.sender >> r.realtime >> r.monotonic)
        records.push_back(r);
    return records;
}

size_t count_init_signals(const std::string &name)
{
    size_t n = 0;
    for (const auto &r : init_signals())
        n += r.name == name;
    return n;
}

std::vector<std::string> syslog_lines()
{
    std::vector<std::string> lines;
    std::istringstream in(read_file("/run/sandbox/syslog"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace fwtest
