// SPDX-License-Identifier: ISC
#include "vm.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// The kernel's command line: the console, notices (so each boot's banner
// shows) but not its chatter, two simulated radios, and for the init's
// environment ENV, which makes the console shell read the board's profile.
constexpr char KERNEL_ARGS[] = "console=ttyS0 rdinit=/sbin/init loglevel=6 mac80211_hwsim.radios=2 ENV=/etc/profile";

struct vm_state {
    pid_t pid = -1;
    int console_in = -1;
    int console_out = -1;
    int syslog_fd = -1;
    std::string syslog_path;
    std::string console_part;
    std::string syslog_part;
    bool console_paused = false;
    std::function<void(const std::string &)> on_console;
    std::function<void(const std::string &)> on_syslog;
};

vm_state vm;

void close_fd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Splits what arrived into lines; a line ends at '\n', '\r' is dropped.
void feed(std::string &part, const char *data, size_t n, const std::function<void(const std::string &)> &fn)
{
    for (size_t i = 0; i < n; ++i) {
        char c = data[i];
        // A reset board's serial port may send NULs.
        if (c == '\r' || c == '\0')
            continue;
        if (c != '\n') {
            part += c;
            continue;
        }
        std::string line;
        line.swap(part);
        if (fn)
            fn(line);
    }
}

bool drain(int fd, std::string &part, const std::function<void(const std::string &)> &fn)
{
    char buf[4096];
    bool any = false;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return any;
        any = true;
        feed(part, buf, static_cast<size_t>(n), fn);
    }
}

} // namespace

int vm_start(const vm_config &config)
{
    std::string syslog_path = config.work_dir + "/syslog.stream";
    unlink(syslog_path.c_str());
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0)
        return -1;
    std::string flash = "if=pflash,format=raw,file=" + config.flash;
    std::string kernel_args = KERNEL_ARGS;
    if (!config.world_args.empty())
        kernel_args += " " + config.world_args;
    std::string serial2 = "file:" + syslog_path;
    // The console as the board printed it, for when a flow fails on a line
    // that is no event.
    std::string console = "stdio,id=console,signal=off,logfile=" + config.work_dir + "/console.log";
    std::vector<std::string> args{"qemu-system-mips", "-M", "malta", "-cpu", "24Kf", "-m", "256",
                                  "-kernel", config.kernel, "-initrd", config.initrd, "-append", kernel_args,
                                  "-display", "none", "-monitor", "none", "-nic", "none",
                                  "-chardev", console, "-serial", "chardev:console", "-serial", serial2, "-drive", flash,
                                  // A hardware watchdog that resets the board when process 1
                                  // stops feeding it.
                                  "-device", "i6300esb"};
    if (!config.gdb.empty()) {
        unlink(config.gdb.c_str());
        args.insert(args.end(), {"-gdb", "unix:" + config.gdb + ",server=on,wait=off"});
    }
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    vm.pid = pid;
    vm.console_in = in[1];
    vm.console_out = out[0];
    fcntl(vm.console_out, F_SETFL, O_NONBLOCK);
    vm.console_part.clear();
    vm.syslog_part.clear();
    vm.console_paused = false;
    // qemu creates the stream file as it starts; it is opened once it is there.
    vm.syslog_path = syslog_path;
    return 0;
}

void vm_kill()
{
    if (vm.pid > 0) {
        kill(vm.pid, SIGKILL);
        waitpid(vm.pid, nullptr, 0);
    }
    vm.pid = -1;
    // What the board printed before the cut still counts.
    if (vm.console_out >= 0)
        drain(vm.console_out, vm.console_part, vm.on_console);
    close_fd(vm.console_in);
    close_fd(vm.console_out);
    close_fd(vm.syslog_fd);
}

bool vm_running()
{
    if (vm.pid <= 0)
        return false;
    if (waitpid(vm.pid, nullptr, WNOHANG) == vm.pid) {
        vm.pid = -1;
        return false;
    }
    return true;
}

void vm_pump(double timeout)
{
    // A deadline passed between the caller's check and here gives a
    // negative wait, which poll takes as "for ever".
    int wait_ms = timeout > 0 ? static_cast<int>(timeout * 1000) : 0;
    if (vm.console_out < 0) {
        poll(nullptr, 0, wait_ms);
        return;
    }
    // The syslog stream is a file, which poll always finds readable: it is
    // read at every turn, and the wait is kept short so its lines are not
    // late.
    pollfd pfd{vm.console_out, static_cast<short>(vm.console_paused ? 0 : POLLIN), 0};
    poll(&pfd, 1, wait_ms < 100 ? wait_ms : 100);
    if (!vm.console_paused)
        drain(vm.console_out, vm.console_part, vm.on_console);
    if (vm.syslog_fd < 0)
        vm.syslog_fd = open(vm.syslog_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (vm.syslog_fd >= 0)
        drain(vm.syslog_fd, vm.syslog_part, vm.on_syslog);
}

void vm_console_reading(bool on)
{
    vm.console_paused = !on;
}

void vm_on_console_line(std::function<void(const std::string &)> fn)
{
    vm.on_console = std::move(fn);
}

void vm_on_syslog_line(std::function<void(const std::string &)> fn)
{
    vm.on_syslog = std::move(fn);
}

void vm_type(const std::string &text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0 && vm.console_in >= 0) {
        ssize_t n = write(vm.console_in, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}
