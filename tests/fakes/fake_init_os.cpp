// SPDX-License-Identifier: ISC
#include "fake_init_os.h"

#include "os_device.h"
#include "os_procs.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace fake {

namespace {

// Looks a pid up in the shared process table. An ended child is still found until os_reap removes
// it, so callers that need a running one check ended as well. The pointer goes into a vector: do
// not keep it across add_child or os_reap, which may move the entries.
process *find(pid_t pid)
{
    for (process &p : init_os().processes) {
        if (p.pid == pid)
            return &p;
    }
    return nullptr;
}

std::string joined(const char *const argv[])
{
    std::string text;
    for (size_t i = 0; argv[i] != nullptr; ++i) {
        if (i > 0)
            text += ' ';
        text += argv[i];
    }
    return text;
}

std::string base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// A signal ends a child of process 1 that has not ended yet (a negative
// pid: the group it leads); there is no one else to signal.
int kill_effect(pid_t pid, int sig)
{
    process *p = find(pid < 0 ? -pid : pid);
    if (p == nullptr || p->ended)
        return -1;
    kill_child(p->pid, sig);
    return 0;
}

int unlink_effect(const char *path)
{
    // Only the existing set is consulted, so a path held solely in files counts as missing here.
    if (init_os().existing.erase(path) == 0) {
        errno = ENOENT;
        return -1;
    }
    return 0;
}

[[maybe_unused]] const bool effects_set = set_fw_os_effects({.kill = kill_effect, .unlink = unlink_effect});

// Notes how long the watchdog had gone unfed when the step began, then moves the clock past the
// step. Fed at 1000 with steps of 400 ms, two steps in a row note 0 and 400 and leave the clock at
// 1800. Before the first feed only the clock moves.
void slow_step()
{
    init_system &os = init_os();
    if (os.slow_step_ms == 0)
        return;
    if (!os.feeds.empty())
        os.unfed_ms.push_back(os.now_ms - os.feeds.back());
    os.now_ms += os.slow_step_ms;
}

// Cuts text to fit and always terminates it; returns the length without the terminator. With size
// 4, "syslogd" becomes "sys" and 3 is returned. size must be at least 1, as size - 1 would wrap at
// 0.
size_t copy_out(const std::string &text, char *buf, size_t size)
{
    size_t n = std::min(text.size(), size - 1);
    memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return n;
}

} // namespace

void close_signals(int signal_fd)
{
    signalfd_siginfo si;
    // Stops at the first read that yields no whole record, so the descriptor must be non-blocking:
    // a blocking one would hang here once drained.
    while (read(signal_fd, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
    }
    close(signal_fd);
}

pid_t add_child(const std::string &name, bool ignores_term)
{
    init_os().processes.push_back(process{init_os().next_pid, name, ignores_term, false, 0});
    return init_os().next_pid++;
}

void exit_child(pid_t pid, int code)
{
    process *p = find(pid);
    if (p != nullptr && !p->ended) {
        p->ended = true;
        // The exit code sits in the second byte of a wait status: 3 becomes 0x300, from which
        // WEXITSTATUS gives 3 back. A child that has already ended keeps its first status.
        p->status = (code & 0xff) << 8;
    }
}

void kill_child(pid_t pid, int sig)
{
    process *p = find(pid);
    if (p != nullptr && !p->ended) {
        p->ended = true;
        // A bare signal number is the wait status of a child killed by it, so WTERMSIG of 9 is 9.
        // ignores_term is not looked at here; os_kill_all does that before calling.
        p->status = sig;
    }
}

bool alive(pid_t pid)
{
    process *p = find(pid);
    return p != nullptr && !p->ended;
}

} // namespace fake

using namespace fake;

int64_t os_now_ms()
{
    return init_os().now_ms;
}

int os_kill_all(int sig)
{
    record("kill_all " + signal_name(sig));
    bool any = false;
    for (process &p : init_os().processes) {
        if (p.ended)
            continue;
        // Set before ignores_term is tested: a child that shrugs off TERM still counts as
        // signalled, so the result is 0 although it lives on.
        any = true;
        if (sig == SIGKILL || !p.ignores_term)
            kill_child(p.pid, sig);
    }
    return any ? 0 : -1;
}

// Answers like a non-blocking wait for any child: 1 with one ended child taken out of the table, 0
// while children remain but none has ended, -1 when there are none. Of several ended children the
// one added first comes first, whatever order they ended in.
int os_reap(pid_t *pid, int *status, char *name, size_t size)
{
    for (auto it = init_os().processes.begin(); it != init_os().processes.end(); ++it) {
        if (it->ended) {
            *pid = it->pid;
            *status = it->status;
            // The name is copied before the erase, which invalidates the iterator.
            copy_out(it->name, name, size);
            init_os().processes.erase(it);
            return 1;
        }
    }
    return init_os().processes.empty() ? -1 : 0;
}

int os_comm(pid_t pid, char *name, size_t size)
{
    process *p = find(pid);
    if (p != nullptr) {
        copy_out(p->name, name, size);
        return 0;
    }
    auto it = init_os().others.find(pid);
    if (it == init_os().others.end())
        return -1;
    copy_out(it->second, name, size);
    return 0;
}

bool os_exists(const char *path)
{
    return init_os().existing.contains(path);
}

pid_t os_spawn(const char *const argv[], int, int)
{
    record("spawn " + joined(argv));
    // A failing spawn is already in the log but adds no child. Names are matched without their
    // directory, so "/sbin/syslogd" is looked up as "syslogd".
    if (init_os().failing_spawns.contains(base_name(argv[0])))
        return -1;
    if (base_name(argv[0]) == "syslogd" && init_os().log_socket_on_spawn)
        init_os().existing.insert("/dev/log");
    return add_child(base_name(argv[0]));
}

// A live child of that name that is not the one just ended.
pid_t os_find_child(const char *name)
{
    for (const process &p : init_os().processes) {
        if (!p.ended && p.name == name)
            return p.pid;
    }
    return -1;
}

int os_watchdog_open(const char *path, int timeout_s)
{
    record(std::string("watchdog ") + path + " " + std::to_string(timeout_s));
    return 99;
}

int os_watchdog_feed(int)
{
    // Feeds go to their own list, not the call log; slow_step measures from the last one.
    init_os().feeds.push_back(init_os().now_ms);
    return 1;
}

int os_children_output()
{
    return -1;
}

int os_mount(const char *source, const char *target, const char *type, unsigned long flags, const char *)
{
    // Remount is tested first because a bind mount is remounted with both flags set. Any other
    // mount is named by its type, which must then not be null.
    std::string what = (flags & MS_REMOUNT) != 0 ? "remount-ro" : (flags & MS_BIND) != 0 ? "bind" : type;
    record("mount " + what + " " + (source != nullptr ? source : "-") + " " + target);
    slow_step();
    // The longer form singles out one kind of mount: "remount-ro /data" fails the remount while a
    // first mount on /data still succeeds. A failed mount is logged and takes its time all the
    // same.
    if (init_os().failing_mounts.contains(target) || init_os().failing_mounts.contains(what + " " + target)) {
        errno = EPERM;
        return -1;
    }
    init_os().mountpoints.insert(target);
    init_os().mount_flags[target] = flags;
    return 0;
}

int os_umount(const char *target)
{
    record(std::string("umount ") + target);
    slow_step();
    if (init_os().failing_mounts.contains(target)) {
        errno = EBUSY;
        return -1;
    }
    init_os().mountpoints.erase(target);
    return 0;
}

bool os_is_mountpoint(const char *path)
{
    return init_os().mountpoints.contains(path);
}

int os_mkdir(const char *path)
{
    record(std::string("mkdir ") + path);
    init_os().existing.insert(path);
    return 0;
}

int os_symlink(const char *target, const char *link)
{
    record(std::string("symlink ") + link + " -> " + target);
    init_os().existing.insert(link);
    return 0;
}

bool os_lexists(const char *path)
{
    return init_os().existing.contains(path);
}

bool os_same_dir(const char *, const char *)
{
    return false;
}

ssize_t os_read_file(const char *path, char *buf, size_t size)
{
    auto file = init_os().files.find(path);
    if (file != init_os().files.end())
        return static_cast<ssize_t>(copy_out(file->second, buf, size));
    // An empty proc_mtd stands for a missing /proc/mtd, whereas an empty text in files reads as 0
    // bytes.
    if (std::string(path) != "/proc/mtd" || init_os().proc_mtd.empty())
        return -1;
    return static_cast<ssize_t>(copy_out(init_os().proc_mtd, buf, size));
}

int os_each_file(const char *dir, void (*fn)(const char *name, void *arg), void *arg)
{
    std::string prefix = std::string(dir) + "/";
    std::vector<std::string> names;
    for (const auto &[path, text] : init_os().files) {
        // Takes direct entries only: for "/etc", "/etc/a" gives "a" and "/etc/a/b" is skipped.
        // Names are gathered before the first callback, so fn may add or remove files without
        // disturbing the walk.
        if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
            names.push_back(path.substr(prefix.size()));
    }
    if (names.empty() && !init_os().existing.contains(dir))
        return -1;
    for (const std::string &name : names)
        fn(name.c_str(), arg);
    return 0;
}

int os_replace_file(const char *path, const char *text, size_t size)
{
    std::string content(text, size);
    init_os().files[path] = content;
    init_os().replaced[path].push_back(content);
    return 0;
}

int os_loopback_up()
{
    record("loopback up");
    return 0;
}

int os_run_output(const char *const argv[], char *buf, size_t size)
{
    record("run " + joined(argv));
    // Leaves an empty string behind on every failing return.
    buf[0] = '\0';
    if (joined(argv).starts_with("nvram get ")) {
        auto it = init_os().store.find(argv[2]);
        if (it == init_os().store.end())
            return 1;
        // The newline is added as the command would print it; callers have to cope with it.
        copy_out(it->second + "\n", buf, size);
        return 0;
    }
    return -1;
}

// The child runs at once, here: what it calls is in the log, and it is
// left to be reaped.
pid_t os_fork_call(const char *name, int (*fn)(const char *arg), const char *arg)
{
    record(std::string("fork_call ") + name);
    pid_t pid = add_child(name);
    // fn runs in the test process itself, so its changes to the fakes stay. Any non-zero result
    // becomes exit code 255.
    exit_child(pid, fn(arg) == 0 ? 0 : 255);
    return pid;
}

pid_t os_spawn_console(const char *const argv[], const char *tty)
{
    record("console " + joined(argv) + " on " + (tty != nullptr ? tty : "-"));
    return add_child("sh");
}

void os_console_write(const char *text)
{
    std::string line = text;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    init_os().console.push_back(line);
}

void os_sync()
{
    record("sync");
    slow_step();
}

int os_reboot(int command)
{
    record(command == RB_AUTOBOOT ? "reboot autoboot" : command == RB_POWER_OFF ? "reboot power_off" : "reboot other");
    slow_step();
    // Returns even for a valid command, so the test carries on past the reboot and the caller's
    // failure path runs.
    errno = EPERM;
    return -1;
}
