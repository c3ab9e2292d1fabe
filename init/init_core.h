/* SPDX-License-Identifier: ISC */
/* Process 1 of the firmware: the boot in order, the declared services kept
 * running (service_decl.h) and their status in a file, the changes it is
 * asked to apply (SIGUSR1), the reboot (SIGTERM), the power off (SIGUSR2),
 * the given-up services started again (SIGHUP), the reaping of orphans, the
 * hardware watchdog.
 *
 * The core knows no board. A board is a record of calls that the core makes
 * at each step: the device's own (device_board.h) or a simulated one. All
 * the core's state is one struct init_core, in the caller's static storage;
 * nothing is allocated. */
#ifndef INIT_CORE_H
#define INIT_CORE_H

#include "service_decl.h"

#include <stdbool.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One boot runs BRINGUP to RUNNING; a stop runs STOPPING to STOPPED, which
 * boots again after a reboot the board survives (a simulated one) and
 * halts after a power off. */
enum init_state {
    INIT_OFF,      /* not powered on yet */
    INIT_BRINGUP,  /* the board's bring-up runs */
    INIT_SYSLOG,   /* the early services (the log daemon) are starting */
    INIT_LINK,     /* the WAN link is being started */
    INIT_DAEMONS,  /* the other services and the console start */
    INIT_RUNNING,
    INIT_STOPPING, /* every process was sent SIGTERM */
    INIT_KILLING,  /* what was left was sent SIGKILL */
    INIT_STOPPED,  /* no process is left */
    INIT_HALTED,   /* powered off */
    INIT_STATE_COUNT
};

enum init_event {
    INIT_EV_NONE,
    INIT_EV_POWER_ON,
    INIT_EV_DONE,      /* the step's process ended or its condition holds */
    INIT_EV_DEADLINE,  /* the step waited long enough */
    INIT_EV_STOP,      /* a reboot or power off is asked for */
    INIT_EV_ALL_ENDED, /* process 1 has no child left */
    INIT_EV_HALT,      /* the stop was a power off */
    INIT_EVENT_COUNT
};

enum init_stop_reason { INIT_STOP_REBOOT, INIT_STOP_POWER_OFF };

enum init_daemon_state {
    INIT_DAEMON_IDLE,      /* not started in this boot, or the boot is stopping */
    INIT_DAEMON_DETACHING, /* the started process forks the daemon and ends */
    INIT_DAEMON_RUNNING,
    INIT_DAEMON_WAITING,   /* ended: started again when due */
    INIT_DAEMON_GIVEN_UP,  /* ended too often */
    INIT_DAEMON_STATE_COUNT
};

enum init_daemon_event {
    INIT_DEV_STARTED,   /* a start gave a process that is the daemon */
    INIT_DEV_DETACHES,  /* a start gave a process that hands over to its child */
    INIT_DEV_HANDED_OVER,
    INIT_DEV_ENDED,     /* or a start failed */
    INIT_DEV_LIMIT,     /* ended once too often */
    INIT_DEV_STOP,
    INIT_DEV_RETRY,     /* a given-up one is tried again */
    INIT_DAEMON_EVENT_COUNT
};

/* A given-up service is tried again on its own this long after, then twice
 * as long after each next time it is given up, up to the last figure. */
#define INIT_RETRY_FIRST_MS 3600000
#define INIT_RETRY_LAST_MS 86400000

/* How long the child applying a change may run before its process group is
 * killed. */
#define INIT_CHANGE_MS 60000

/* The hardware watchdog's timeout and how often it is fed. */
#define INIT_WATCHDOG_S 30
#define INIT_WATCHDOG_FEED_MS 5000

/* A declared service and how it fares. */
struct init_daemon {
    struct init_service service;
    enum init_daemon_state state;
    pid_t pid;              /* the daemon, or the process handing over to it */
    int64_t due_ms;         /* WAITING: when it starts again; GIVEN_UP: when it is tried again */
    int64_t ends_ms[INIT_SERVICE_ENDS_MAX]; /* the last limit_ends ends, a ring */
    unsigned ends;          /* since the boot, or since it was last given up */
    int retries;            /* tries after a long pause, in this boot */
};

struct init_core;

/* What the core asks of a board. A call that starts a process returns its
 * pid (the core waits for it to end, up to the step's deadline), 0 when it
 * had nothing to start or finished already, -1 when it failed. Null
 * entries are skipped. */
struct init_board {
    /* The board's own state, which its calls reach as core->board->ctx. */
    void *ctx;
    /* Once, before the first boot: file systems, devices. -1: cannot run. */
    int (*power_on)(struct init_core *core);
    /* At every boot, first. */
    pid_t (*bring_up)(struct init_core *core);
    /* At every boot after the bring-up: hands the core the declared
     * services, each through init_add_service. */
    void (*declare)(struct init_core *core);
    /* Dials the WAN link. */
    pid_t (*start_link)(struct init_core *core);
    /* Starts argv (argv[0] searched in PATH); name is what the board calls it. */
    pid_t (*start)(struct init_core *core, const char *name, const char *const argv[]);
    /* The console shell, started again whenever it ends. */
    pid_t (*start_console)(struct init_core *core);
    /* The stored value of name ("action_service", a service's store word)
     * into buf (cut to size - 1 bytes), "" when unset. */
    void (*read_store)(struct init_core *core, const char *name, char *buf, size_t size);
    /* Applies the change named by action; -1 when the board has nothing for
     * it. */
    pid_t (*apply)(struct init_core *core, const char *action);
    /* Every process has ended: reboots. Returns only when this process goes
     * on (a simulated reboot, or a failed one): the core then boots again. */
    void (*reboot)(struct init_core *core);
    /* Every process has ended after a power off: switches the board off. */
    void (*halt)(struct init_core *core);
    /* A line of what process 1 does, for the console or a timeline. */
    void (*note)(struct init_core *core, const char *text);
    /* SIGINT arrived. */
    void (*signalled)(struct init_core *core, int signo);
    /* How long processes get to end after SIGTERM, and again after SIGKILL. */
    int grace_ms;
    /* The change applied once at every boot after the daemons start, as if
     * asked by SIGUSR1; null for none. */
    const char *boot_action;
    /* The hardware watchdog's device, used when it exists; null for none. */
    const char *watchdog;
    /* The services' status, rewritten on every change; null for none. */
    const char *status_file;
};

struct init_core {
    const struct init_board *board;
    enum init_state state;
    int signal_fd;
    int64_t deadline_ms;     /* of the step under way; -1: none */
    pid_t awaited;           /* the step's process */
    pid_t console;           /* the console shell */
    int64_t console_due_ms;  /* when an ended console starts again; -1: not due */
    int64_t console_started_ms;
    pid_t action;            /* the child applying a change */
    int64_t action_deadline_ms; /* when it is killed; -1: none */
    char action_name[64];
    bool action_held;        /* a SIGUSR1 waits for the boot or for the change under way */
    int held;                /* SIGUSR1s held since the last change began */
    struct init_daemon daemons[INIT_SERVICE_MAX]; /* in the order they start */
    int daemon_count;        /* declared in this boot */
    int watchdog_fd;         /* -1: none */
    int64_t watchdog_due_ms;
    bool reboot_dropped;     /* a SIGTERM arrived during a stop */
    bool power_off_dropped;  /* a SIGUSR2 arrived during a stop */
    enum init_stop_reason stop_reason;
    int boots;               /* completed */
};

/* The pure transition: the next state, or state itself when event means
 * nothing there. */
enum init_state init_next(enum init_state state, enum init_event event);
const char *init_state_name(enum init_state state);
enum init_daemon_state init_daemon_next(enum init_daemon_state state, enum init_daemon_event event);

/* Blocks and catches the signals process 1 handles, before anything else:
 * none that arrives during the start is lost. Then the core is idle in
 * INIT_OFF. 0 or -1. */
int init_setup(struct init_core *core, const struct init_board *board);

/* The board's power-on, then the first boot. -1 when the board cannot run. */
int init_power_on(struct init_core *core);

/* The descriptor to poll for signals, and how long a poll may wait before
 * init_dispatch must run (-1: until a signal). */
int init_signal_fd(const struct init_core *core);
int init_timeout_ms(const struct init_core *core);

/* Handles the signals that arrived and whatever is due now. */
void init_dispatch(struct init_core *core);

/* Polls and dispatches once: the loop of a process 1 with nothing else to
 * watch. */
void init_wait(struct init_core *core);

/* One signal, as dispatch reads it: sender 0 when unknown. */
void init_on_signal(struct init_core *core, int signo, pid_t sender);

/* Asks for a power off (SIGUSR2, the simulator's switch). */
void init_power_off(struct init_core *core);

/* For boards: feeds the hardware watchdog now, when one is open, so that a
 * step that may take long (a sync of the flash) has its full timeout. */
void init_feed_watchdog(struct init_core *core);

/* For boards, in their declare call: one more service of this boot. With
 * INIT_SERVICE_MAX declared already, the one that would start last is left
 * out, with a line: -1 when it is this one. */
int init_add_service(struct init_core *core, const struct init_service *service);

/* For boards, in their declare call: the declaration files of dir, each
 * read and parsed; one that is refused is noted with its file, line and
 * reason, and left out. */
void init_read_services(struct init_core *core, const char *dir);

/* For boards: a line through the board's note, printf style, cut to 256
 * bytes. */
void init_note(struct init_core *core, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Starts argv through the board and notes it: "started NAME[PID]: ARGS". */
pid_t init_start(struct init_core *core, const char *const argv[]);

/* "exited with status 0", "killed by SIGKILL", into buf. */
void init_describe_status(int wait_status, char *buf, size_t size);

/* text for a line: bytes outside printable ASCII, and backslashes, as
 * \xHH; cut to size - 1 bytes. */
void init_escape(const char *text, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
