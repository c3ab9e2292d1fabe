// SPDX-License-Identifier: ISC
// The core of process 1: signals, the boot steps, the changes, the stop,
// the reaping, the watchdog.
#include "core_internal.h"

#include "os_procs.h"

#include <ctype.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int HANDLED[] = {SIGCHLD, SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP};

constexpr int READY_POLL_MS = 50;
// A console shell that ends at once is started again this often at most.
constexpr int CONSOLE_RESPAWN_MS = 2000;

constexpr size_t ACTION_SIZE = sizeof(init_core::action_name);
constexpr size_t COMM_SIZE = 16; // the kernel's process names
constexpr size_t NAME_SIZE = 48;
// An action as read, each byte escaped at most 4 bytes long.
constexpr size_t ESCAPED_SIZE = 4 * ACTION_SIZE;

void caught(int) {}

void step(init_core *core, init_event event);

void open_watchdog(init_core *core)
{
    core->watchdog_fd = os_watchdog_open(core->board->watchdog, INIT_WATCHDOG_S);
    if (core->watchdog_fd < 0) {
        init_note(core, "cannot open the watchdog %s", core->board->watchdog);
        return;
    }
    init_note(core, "watchdog %s: %d s, fed every %d s", core->board->watchdog, INIT_WATCHDOG_S,
              INIT_WATCHDOG_FEED_MS / 1000);
    init_feed_watchdog(core);
}

bool booting(init_state s)
{
    return s == INIT_BRINGUP || s == INIT_SYSLOG || s == INIT_LINK || s == INIT_DAEMONS;
}

bool stopping(init_state s)
{
    return s == INIT_STOPPING || s == INIT_KILLING || s == INIT_STOPPED;
}

void sender_name(pid_t sender, char *buf, size_t size)
{
    char name[COMM_SIZE];
    if (sender <= 0)
        snprintf(buf, size, "outside");
    else if (os_comm(sender, name, sizeof name) == 0)
        snprintf(buf, size, "%s[%d]", name, static_cast<int>(sender));
    else
        snprintf(buf, size, "pid %d (ended since)", static_cast<int>(sender));
}

// A service name as the plug-in's entries are named, and not cut short by
// the read: anything else would call an entry nobody asked for.
bool action_name_ok(const char *action)
{
    size_t len = strlen(action);
    if (len == 0 || len >= ACTION_SIZE - 1)
        return false;
    for (const char *p = action; *p != '\0'; ++p) {
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_')
            return false;
    }
    return true;
}

// A change in a child of its own, with a deadline.
void apply_named(init_core *core, const char *action)
{
    const init_board *b = core->board;
    init_note(core, "apply %s", action);
    pid_t pid = b->apply != nullptr ? b->apply(core, action) : -1;
    if (pid < 0) {
        init_note(core, "nothing to apply for \"%s\"", action);
    } else if (pid > 0) {
        core->action = pid;
        core->action_deadline_ms = os_now_ms() + INIT_CHANGE_MS;
        snprintf(core->action_name, sizeof core->action_name, "%s", action);
    }
}

void apply_action(init_core *core, const char *from)
{
    const init_board *b = core->board;
    char action[ACTION_SIZE] = "";
    if (b->read_store != nullptr)
        b->read_store(core, "action_service", action, sizeof action);
    // The store holds whatever a program wrote: not for the console as it is.
    char shown[ESCAPED_SIZE];
    init_escape(action, shown, sizeof shown);
    if (from != nullptr)
        init_note(core, "SIGUSR1 from %s: action_service=%s", from, shown);
    else if (core->held > 1)
        init_note(core, "%d held SIGUSR1s: action_service=%s", core->held, shown);
    else
        init_note(core, "held SIGUSR1: action_service=%s", shown);
    core->action_held = false;
    core->held = 0;
    if (!action_name_ok(action)) {
        init_note(core, "nothing to apply for \"%s\"", shown);
        return;
    }
    apply_named(core, action);
}

// The change under way and then, one change at a time, what was held.
void serve_changes(init_core *core)
{
    if (core->state != INIT_RUNNING || core->action != 0)
        return;
    if (core->action_held)
        apply_action(core, nullptr);
}

void start_console(init_core *core)
{
    core->console_due_ms = -1;
    if (core->board->start_console == nullptr)
        return;
    core->console_started_ms = os_now_ms();
    pid_t pid = core->board->start_console(core);
    if (pid > 0)
        core->console = pid;
    else
        core->console_due_ms = core->console_started_ms + CONSOLE_RESPAWN_MS;
}

void start_daemons(init_core *core)
{
    daemons_start(core, false);
    start_console(core);
}

// A child ended: the step it was, a daemon, the console, a change being
// applied. True when it was the step's process.
bool ended(init_core *core, pid_t pid, int status, const char *name)
{
    char how[NAME_SIZE];
    init_describe_status(status, how, sizeof how);
    init_note(core, "%s[%d] %s", name[0] != '\0' ? name : "process", static_cast<int>(pid), how);
    if (!stopping(core->state))
        daemon_ended(core, pid, status);
    if (pid == core->console) {
        core->console = 0;
        int64_t again = core->console_started_ms + CONSOLE_RESPAWN_MS;
        int64_t now = os_now_ms();
        core->console_due_ms = again > now ? again : now;
    }
    if (pid == core->action) {
        // What the change left in its group would run beside the next one.
        // The pid names no other group yet: a process left in the group
        // keeps it, and the kernel hands pids out in turn.
        os_kill(-pid, SIGKILL);
        core->action = 0;
        core->action_deadline_ms = -1;
        serve_changes(core);
    }
    if (pid != core->awaited)
        return false;
    core->awaited = 0;
    return true;
}

// Reaps every ended child; false once no child is left.
bool reap(init_core *core, bool *awaited_ended)
{
    for (;;) {
        pid_t pid;
        int status;
        char name[COMM_SIZE];
        int rc = os_reap(&pid, &status, name, sizeof name);
        if (rc <= 0)
            return rc == 0;
        if (ended(core, pid, status, name))
            *awaited_ended = true;
    }
}

bool children_left(init_core *core)
{
    bool ignored = false;
    return reap(core, &ignored);
}

void read_signals(init_core *core)
{
    signalfd_siginfo si;
    while (read(core->signal_fd, &si, sizeof si) == static_cast<ssize_t>(sizeof si))
        init_on_signal(core, static_cast<int>(si.ssi_signo), static_cast<pid_t>(si.ssi_pid));
}

// The step's process, until the state's deadline.
init_event await(init_core *core, pid_t pid)
{
    if (pid <= 0)
        return INIT_EV_DONE;
    core->awaited = pid;
    core->deadline_ms = os_now_ms() + init_state_row(core->state)->deadline_ms;
    return INIT_EV_NONE;
}

// The declarations are read once the bring-up is done: what it put in
// place (a test image's world) is seen.
init_event start_early(init_core *core)
{
    daemons_declare(core);
    daemons_start(core, true);
    if (daemons_ready(core, false))
        return INIT_EV_DONE;
    core->deadline_ms = os_now_ms() + init_state_row(core->state)->deadline_ms;
    return INIT_EV_NONE;
}

init_event stop_all(init_core *core, int sig)
{
    os_kill_all(sig);
    core->deadline_ms = os_now_ms() + core->board->grace_ms;
    return children_left(core) ? INIT_EV_NONE : INIT_EV_ALL_ENDED;
}

init_event stopped(init_core *core)
{
    // Asked again by a program that is gone now: the request was served.
    read_signals(core);
    if (core->reboot_dropped)
        init_note(core, "dropped a reboot request sent before the stop");
    if (core->power_off_dropped)
        init_note(core, "dropped a power off request sent before the stop");
    core->reboot_dropped = false;
    core->power_off_dropped = false;
    // The board's last steps may take a while: the watchdog has its full
    // timeout for the first, and the board feeds it before each next one.
    init_feed_watchdog(core);
    if (core->stop_reason == INIT_STOP_POWER_OFF) {
        if (core->board->halt != nullptr)
            core->board->halt(core);
        return INIT_EV_HALT;
    }
    if (core->board->reboot != nullptr)
        core->board->reboot(core);
    return INIT_EV_DONE;
}

// Work on entering a state; an event when the state is done at once.
init_event enter(init_core *core, init_state state)
{
    const init_board *b = core->board;
    core->deadline_ms = -1;
    core->awaited = 0;
    switch (state) {
    case INIT_BRINGUP:
        daemons_reset(core);
        init_note(core, "booting");
        return await(core, b->bring_up != nullptr ? b->bring_up(core) : 0);
    case INIT_SYSLOG:
        return start_early(core);
    case INIT_LINK:
        return await(core, b->start_link != nullptr ? b->start_link(core) : 0);
    case INIT_DAEMONS:
        start_daemons(core);
        return INIT_EV_DONE;
    case INIT_RUNNING:
        ++core->boots;
        init_note(core, "boot %d complete", core->boots);
        // A held SIGUSR1 reads the store again once the boot's change ends.
        if (b->boot_action != nullptr)
            apply_named(core, b->boot_action);
        serve_changes(core);
        return INIT_EV_NONE;
    case INIT_STOPPING:
        // A power off said so already.
        if (core->stop_reason == INIT_STOP_REBOOT)
            init_note(core, "stopping all processes");
        // An interactive shell ignores SIGTERM but ends when its terminal
        // hangs up: it need not hold the stop up for the grace period.
        if (core->console > 0)
            os_kill(-core->console, SIGHUP);
        core->console = 0;
        core->console_due_ms = -1;
        core->action_deadline_ms = -1;
        daemons_stop(core);
        return stop_all(core, SIGTERM);
    case INIT_KILLING:
        init_note(core, "processes left after %d ms: SIGKILL", b->grace_ms);
        return stop_all(core, SIGKILL);
    case INIT_STOPPED:
        return stopped(core);
    case INIT_OFF:
    case INIT_HALTED:
    case INIT_STATE_COUNT:
        break;
    }
    return INIT_EV_NONE;
}

void step(init_core *core, init_event event)
{
    while (event != INIT_EV_NONE) {
        init_state next = init_next(core->state, event);
        if (next == core->state)
            return;
        core->state = next;
        event = enter(core, next);
    }
}

void deadline_passed(init_core *core)
{
    if (core->state == INIT_SYSLOG)
        daemons_ready(core, true);
    const char *give_up = init_state_row(core->state)->give_up;
    if (give_up != nullptr)
        init_note(core, "%s", give_up);
    step(core, INIT_EV_DEADLINE);
}

// A change that hangs would hold every later one: its whole process group
// goes, and what was held is served once its child is reaped.
void change_overdue(init_core *core)
{
    core->action_deadline_ms = -1;
    init_note(core, "the change %s[%d] still runs after %d s: killing its process group", core->action_name,
              static_cast<int>(core->action), INIT_CHANGE_MS / 1000);
    os_kill(-core->action, SIGKILL);
}

void on_time(init_core *core)
{
    if (core->state == INIT_SYSLOG && daemons_ready(core, false))
        step(core, INIT_EV_DONE);
    if (core->deadline_ms >= 0 && os_now_ms() >= core->deadline_ms)
        deadline_passed(core);
    if (core->console_due_ms >= 0 && os_now_ms() >= core->console_due_ms && core->state == INIT_RUNNING)
        start_console(core);
    if (core->action_deadline_ms >= 0 && os_now_ms() >= core->action_deadline_ms)
        change_overdue(core);
    if (booting(core->state) || core->state == INIT_RUNNING)
        daemons_due(core);
    if (core->watchdog_fd >= 0 && os_now_ms() >= core->watchdog_due_ms)
        init_feed_watchdog(core);
}

// One line for a storm of requests, not one for each.
void on_usr1(init_core *core, pid_t sender)
{
    char from[NAME_SIZE];
    sender_name(sender, from, sizeof from);
    if (core->state == INIT_RUNNING && core->action == 0) {
        apply_action(core, from);
    } else if (core->state != INIT_HALTED) {
        if (core->held == 0)
            init_note(core, "SIGUSR1 from %s: held until %s", from,
                      core->state == INIT_RUNNING ? "the change under way is applied" : "the boot is complete");
        core->action_held = true;
        ++core->held;
    }
}

// SIGTERM or SIGUSR2: a stop, or a request the stop under way serves in
// its own way.
void on_stop_request(init_core *core, pid_t sender, init_stop_reason reason)
{
    bool power_off = reason == INIT_STOP_POWER_OFF;
    if (stopping(core->state)) {
        (power_off ? core->power_off_dropped : core->reboot_dropped) = true;
    } else if (booting(core->state) || core->state == INIT_RUNNING) {
        char from[NAME_SIZE];
        sender_name(sender, from, sizeof from);
        init_note(core, "%s from %s: %s", power_off ? "SIGUSR2" : "SIGTERM", from, power_off ? "power off" : "reboot");
        core->stop_reason = reason;
        step(core, INIT_EV_STOP);
    }
}

// An operator mended what was given up: no need to wait for the retry.
void on_hup(init_core *core, pid_t sender)
{
    if (!booting(core->state) && core->state != INIT_RUNNING)
        return;
    char from[NAME_SIZE];
    sender_name(sender, from, sizeof from);
    int given_up = daemons_retry_given_up(core);
    init_note(core, "SIGHUP from %s: %d given-up services start again", from, given_up);
    daemons_due(core);
}

} // namespace

void init_feed_watchdog(init_core *core)
{
    if (core->watchdog_fd < 0)
        return;
    os_watchdog_feed(core->watchdog_fd);
    core->watchdog_due_ms = os_now_ms() + INIT_WATCHDOG_FEED_MS;
}

void init_on_signal(init_core *core, int signo, pid_t sender)
{
    switch (signo) {
    case SIGCHLD: {
        bool awaited_ended = false;
        bool left = reap(core, &awaited_ended);
        if (awaited_ended)
            step(core, INIT_EV_DONE);
        if (!left)
            step(core, INIT_EV_ALL_ENDED);
        break;
    }
    case SIGUSR1:
        on_usr1(core, sender);
        break;
    case SIGTERM:
        on_stop_request(core, sender, INIT_STOP_REBOOT);
        break;
    case SIGUSR2:
        on_stop_request(core, sender, INIT_STOP_POWER_OFF);
        break;
    case SIGHUP:
        on_hup(core, sender);
        break;
    default:
        if (core->board->signalled != nullptr)
            core->board->signalled(core, signo);
        break;
    }
}

int init_setup(init_core *core, const init_board *board)
{
    *core = init_core {};
    core->board = board;
    core->state = INIT_OFF;
    core->signal_fd = -1;
    core->deadline_ms = -1;
    core->console_due_ms = -1;
    core->action_deadline_ms = -1;
    core->watchdog_fd = -1;
    // Blocked first: a blocked signal is queued even to a process 1 that has
    // no handler yet, and one caught before it is blocked would be lost.
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : HANDLED)
        sigaddset(&mask, sig);
    if (sigprocmask(SIG_BLOCK, &mask, nullptr) < 0)
        return -1;
    struct sigaction sa {};
    sa.sa_handler = caught;
    for (int sig : HANDLED)
        sigaction(sig, &sa, nullptr);
    core->signal_fd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    return core->signal_fd < 0 ? -1 : 0;
}

int init_power_on(init_core *core)
{
    const init_board *b = core->board;
    if (b->power_on != nullptr && b->power_on(core) < 0)
        return -1;
    // Once /dev is there, and before anything that could hang.
    if (b->watchdog != nullptr && os_exists(b->watchdog))
        open_watchdog(core);
    step(core, INIT_EV_POWER_ON);
    return 0;
}

int init_signal_fd(const init_core *core)
{
    return core->signal_fd;
}

int init_timeout_ms(const init_core *core)
{
    int64_t now = os_now_ms();
    int64_t due = -1;
    auto consider = [&due](int64_t at) {
        if (at >= 0 && (due < 0 || at < due))
            due = at;
    };
    consider(core->deadline_ms);
    consider(core->action_deadline_ms);
    if (core->watchdog_fd >= 0)
        consider(core->watchdog_due_ms);
    if (core->state == INIT_RUNNING)
        consider(core->console_due_ms);
    if (booting(core->state) || core->state == INIT_RUNNING)
        consider(daemons_next_due(core));
    if (core->state == INIT_SYSLOG)
        consider(now + READY_POLL_MS);
    if (due < 0)
        return -1;
    return due <= now ? 0 : static_cast<int>(due - now);
}

void init_dispatch(init_core *core)
{
    read_signals(core);
    on_time(core);
}

void init_wait(init_core *core)
{
    pollfd fd {core->signal_fd, POLLIN, 0};
    poll(&fd, 1, init_timeout_ms(core));
    init_dispatch(core);
}

void init_power_off(init_core *core)
{
    if (!booting(core->state) && core->state != INIT_RUNNING)
        return;
    init_note(core, "power off");
    core->stop_reason = INIT_STOP_POWER_OFF;
    step(core, INIT_EV_STOP);
}
