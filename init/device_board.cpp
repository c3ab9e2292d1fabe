// SPDX-License-Identifier: ISC
#include "device_board.h"

#include <fwsys/launcher.h>
#include "os_device.h"
#include "os_procs.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/reboot.h>

namespace {

struct mount_entry {
    const char *type;
    const char *target;
    unsigned long flags;
    const char *data;
};

// In order: /dev/pts is made inside the /dev mounted before it. A mount
// point that holds a file system already (a container's) is left as it is.
constexpr mount_entry MOUNTS[] = {
    {"proc", "/proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr},
    {"sysfs", "/sys", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr},
    {"devtmpfs", "/dev", MS_NOSUID, "mode=0755"},
    {"devpts", "/dev/pts", MS_NOSUID | MS_NOEXEC, "mode=0620,ptmxmode=0666"},
    {"tmpfs", "/tmp", MS_NOSUID | MS_NODEV, "mode=1777"},
    {"tmpfs", "/run", MS_NOSUID | MS_NODEV, "mode=0755"},
};

constexpr char DEV_PTS[] = "/dev/pts";
constexpr char RUN_DIR[] = "/run";
constexpr char VAR_RUN[] = "/var/run";
constexpr char DATA_DIR[] = "/data";
constexpr char STORE_PARTITION[] = "User FS";
constexpr char PROC_MTD[] = "/proc/mtd";
constexpr char BRINGUP_HOOK[] = "/etc/board/bringup";
constexpr char CONSOLE_ACTIVE[] = "/sys/class/tty/console/active";
constexpr char CONSOLE_SHELL[] = "/bin/sh";
constexpr char DEV_CONSOLE[] = "/dev/console";
constexpr char SERVICES_DIR[] = "/etc/services.d";
constexpr char STATUS_FILE[] = "/run/services";
constexpr char WATCHDOG[] = "/dev/watchdog";
// The client joins the stored access point at every boot: WlanTrack acts
// only when the access point moved.
constexpr char BOOT_ACTION[] = "apselect";
// The store holds values, never programs or devices.
constexpr unsigned long DATA_FLAGS = MS_NOSUID | MS_NODEV | MS_NOEXEC;
constexpr int GRACE_MS = 5000;

device_state &device_of(init_core *core)
{
    return *static_cast<device_state *>(core->board->ctx);
}

void note_failure(init_core *core, const char *what, const char *path)
{
    init_note(core, "cannot %s %s: %s", what, path, strerror(errno));
}

void mount_basics(init_core *core)
{
    for (const mount_entry &m : MOUNTS) {
        if (strcmp(m.target, DEV_PTS) == 0 && os_mkdir(DEV_PTS) < 0)
            note_failure(core, "make", DEV_PTS);
        if (!os_is_mountpoint(m.target) && os_mount(m.type, m.target, m.type, m.flags, m.data) < 0)
            note_failure(core, "mount", m.target);
    }
}

// FW_BOARD_DIR and the other run-time files live under /var/run.
void reach_run_from_var_run(init_core *core)
{
    if (os_same_dir(VAR_RUN, RUN_DIR))
        return;
    if (!os_lexists(VAR_RUN)) {
        if (os_mkdir("/var") < 0 || os_symlink(RUN_DIR, VAR_RUN) < 0)
            note_failure(core, "link", VAR_RUN);
    } else if (os_mount(RUN_DIR, VAR_RUN, nullptr, MS_BIND, nullptr) < 0) {
        note_failure(core, "bind /run on", VAR_RUN);
    }
}

// The store's partition, or RAM so that the router runs all the same.
void mount_data(init_core *core)
{
    device_state &device = device_of(core);
    char text[1024];
    int index = os_read_file(PROC_MTD, text, sizeof text) < 0 ? -1 : find_mtd(text, STORE_PARTITION);
    if (index < 0) {
        init_note(core, "no flash partition \"%s\": the store is in RAM until the next boot", STORE_PARTITION);
    } else {
        char source[16];
        snprintf(source, sizeof source, "mtd%d", index);
        if (os_mount(source, DATA_DIR, "jffs2", MS_NOATIME | DATA_FLAGS, nullptr) == 0) {
            device.data_mounted = true;
            return;
        }
        init_note(core, "cannot mount %s (\"%s\") on %s: %s: the store is in RAM until the next boot", source,
                  STORE_PARTITION, DATA_DIR, strerror(errno));
    }
    device.data_mounted = os_mount("tmpfs", DATA_DIR, "tmpfs", DATA_FLAGS, "mode=0755") == 0;
    if (!device.data_mounted)
        note_failure(core, "mount a RAM", DATA_DIR);
}

int power_on(init_core *core)
{
    mount_basics(core);
    reach_run_from_var_run(core);
    mount_data(core);
    if (os_loopback_up() < 0)
        note_failure(core, "bring up", "lo");
    return 0;
}

pid_t bring_up(init_core *core)
{
    if (!os_exists(BRINGUP_HOOK))
        return 0;
    const char *const argv[] = {BRINGUP_HOOK, nullptr};
    return init_start(core, argv);
}

// The firmware's own command reads the store, so process 1 never holds a
// file of /data open (it could not be unmounted at the reboot). The value
// ends at the newline nvram adds, not at one it holds (its first line is a
// value nobody stored), and one cut to fit buf fills it: read whole first,
// as no value process 1 reads is this long.
void read_store(init_core *, const char *name, char *buf, size_t size)
{
    char text[128];
    const char *const argv[] = {"nvram", "get", name, nullptr};
    if (os_run_output(argv, text, sizeof text) != 0)
        text[0] = '\0';
    size_t len = strlen(text);
    if (len > 0 && len < sizeof text - 1 && text[len - 1] == '\n')
        text[len - 1] = '\0';
    snprintf(buf, size, "%s", text);
}

int call_start(const char *service)
{
    return start_service(service);
}

int call_restart(const char *service)
{
    return restart_service(service);
}

// In a child: a faulty plug-in cannot take process 1 down with it.
pid_t start_link(init_core *core)
{
    pid_t pid = os_fork_call("wan_redial", call_start, "wan_redial");
    if (pid < 0)
        note_failure(core, "start", "wan_redial");
    else
        init_note(core, "dialling the WAN: wan_redial[%d]", static_cast<int>(pid));
    return pid;
}

void declare(init_core *core)
{
    init_read_services(core, SERVICES_DIR);
}

// A stopped console must not stop a daemon in its write.
pid_t start(init_core *, const char *, const char *const argv[])
{
    int out = os_children_output();
    return os_spawn(argv, out, out);
}

// The console's own terminal (the last one named in the active list) can
// be a controlling terminal, which /dev/console cannot.
pid_t start_console(init_core *core)
{
    char active[64];
    char tty[80] = "";
    if (os_read_file(CONSOLE_ACTIVE, active, sizeof active) > 0) {
        active[strcspn(active, "\n")] = '\0';
        const char *last = strrchr(active, ' ');
        snprintf(tty, sizeof tty, "/dev/%s", last != nullptr ? last + 1 : active);
    }
    if (tty[0] == '\0' || !os_exists(tty))
        snprintf(tty, sizeof tty, "%s", os_exists(DEV_CONSOLE) ? DEV_CONSOLE : "");
    const char *const argv[] = {CONSOLE_SHELL, nullptr};
    pid_t pid = os_spawn_console(argv, tty[0] != '\0' ? tty : nullptr);
    if (pid < 0)
        note_failure(core, "start", CONSOLE_SHELL);
    else
        init_note(core, "console shell sh[%d] on %s", static_cast<int>(pid), tty[0] != '\0' ? tty : "the init's output");
    return pid;
}

pid_t apply(init_core *core, const char *action)
{
    pid_t pid = os_fork_call(action, call_restart, action);
    if (pid < 0)
        note_failure(core, "apply", action);
    return pid;
}

// Every process has ended: the flash is left clean, then the board is
// rebooted or switched off. A slow flash can take long at each step: each
// has the watchdog's full timeout (the core fed it before the first).
void end_board(init_core *core, int command)
{
    const device_state &device = device_of(core);
    os_sync();
    init_feed_watchdog(core);
    // Read-only is as good as unmounted for the flash: nothing is written.
    bool unmounted = device.data_mounted && os_umount(DATA_DIR) == 0;
    if (device.data_mounted && !unmounted) {
        init_feed_watchdog(core);
        if (os_mount(nullptr, DATA_DIR, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) < 0)
            note_failure(core, "unmount or remount read-only", DATA_DIR);
    }
    init_feed_watchdog(core);
    os_sync();
    init_feed_watchdog(core);
    os_reboot(command);
    note_failure(core, command == RB_AUTOBOOT ? "reboot" : "power off", "the board");
    // The core boots again, or sits halted: with the store where it was.
    if (unmounted)
        mount_data(core);
}

void reboot_device(init_core *core)
{
    init_note(core, "rebooting");
    end_board(core, RB_AUTOBOOT);
}

void power_off_device(init_core *core)
{
    init_note(core, "powering off");
    end_board(core, RB_POWER_OFF);
}

void note(init_core *, const char *text)
{
    char line[300];
    snprintf(line, sizeof line, "init: %s\n", text);
    os_console_write(line);
}

constexpr init_board DEVICE_CALLS = {
    .ctx = nullptr,
    .power_on = power_on,
    .bring_up = bring_up,
    .declare = declare,
    .start_link = start_link,
    .start = start,
    .start_console = start_console,
    .read_store = read_store,
    .apply = apply,
    .reboot = reboot_device,
    .halt = power_off_device,
    .note = note,
    .signalled = nullptr,
    .grace_ms = GRACE_MS,
    .boot_action = BOOT_ACTION,
    .watchdog = WATCHDOG,
    .status_file = STATUS_FILE,
};

} // namespace

init_board device_board(device_state *state)
{
    init_board board = DEVICE_CALLS;
    board.ctx = state;
    return board;
}

int find_mtd(const char *proc_mtd, const char *name)
{
    size_t name_len = strlen(name);
    for (const char *line = proc_mtd; *line != '\0';) {
        const char *end = strchr(line, '\n');
        size_t len = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
        const char *quote = static_cast<const char *>(memchr(line, '"', len));
        int index;
        char colon;
        if (quote != nullptr && sscanf(line, "mtd%d%c", &index, &colon) == 2 && colon == ':' && index >= 0 &&
            static_cast<size_t>(line + len - quote) == name_len + 2 && memcmp(quote + 1, name, name_len) == 0 &&
            quote[name_len + 1] == '"')
            return index;
        line += len;
        if (*line == '\n')
            ++line;
    }
    return -1;
}
