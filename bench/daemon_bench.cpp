// SPDX-License-Identifier: ISC
// The three daemons at rest and at work, each beside a loop that waits as it
// does and does nothing else (bare_loop): wake-ups and processor time per
// second of the wall clock, in windows; heap allocations after the first
// poll, counted by a preload that the loops load too; resident and private
// dirty memory at the end.
//
// At rest the WAN connection is up, the button released and no datagram
// comes. At work timerd gets bursts of datagrams and runs WlanTrack in a
// child at every tick between them; wanwatch sees the cable pulled and
// plugged back, SIGUSR1 and the store committed by another process (this
// one); buttond sees presses that a held action lock vetoes.
#include "alloc_count.h"
#include "bench_common.h"
#include "bench_services.h"

#include <fwsys/confstore.h>
#include <fwsys/timerproc_msg.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char COUNT_FILE[] = "/tmp/bench-allocs";
constexpr char WAN_PORT[] = "wan0";
constexpr char MODEM[] = "modem0";
constexpr char PPP_LINK[] = "ppp0";
constexpr char UPSTREAM_SSID[] = "BenchNet";
constexpr char UPSTREAM_BSSID[] = "02:00:00:00:00:01";
constexpr int STEP_MS = 100;
constexpr int FIRST_POLL_SECONDS = 3;

enum daemon_index { TIMERD, WANWATCH, BUTTOND, DAEMONS };
constexpr const char *DAEMON_NAMES[DAEMONS] = {"timerd", "wanwatch", "buttond"};

struct process_set {
    pid_t daemon[DAEMONS];
    pid_t loop[DAEMONS];
};

struct figures {
    series wakeups[DAEMONS][2]; // [d][0] the daemon, [d][1] its loop
    series cpu[DAEMONS][2];
};

const alloc_table *allocations;

template <typename... Args> void ip(Args... args)
{
    const char *argv[] = {IP_COMMAND, args..., nullptr};
    run_checked(argv);
}

void set_link(const char *ifname, bool up)
{
    ip("link", "set", ifname, up ? "up" : "down");
}

// The WAN port is one end of a veth pair, whose carrier drops when the
// other end (the modem) goes down; the connection is a link named ppp0 that
// is up with an address.
void make_network()
{
    ip("link", "add", WAN_PORT, "type", "veth", "peer", "name", MODEM);
    ip("link", "add", PPP_LINK, "type", "veth", "peer", "name", "ppp0peer");
    set_link(WAN_PORT, true);
    set_link(MODEM, true);
    set_link("ppp0peer", true);
    set_link(PPP_LINK, true);
    ip("addr", "add", "192.0.2.2/32", "dev", PPP_LINK);
}

void board_file(const char *name, const char *text)
{
    char path[256];
    snprintf(path, sizeof path, "%s/%s", FW_BOARD_DIR, name);
    write_file_atomic(path, text);
}

// WlanTrack finds its access point where the store says it is, and stays
// armed.
void make_board_and_store()
{
    mkdir(FW_BOARD_DIR, 0755);
    board_file("wlan_sta", "disconnected\n");
    board_file("button", "released\n");
    char scan[128];
    snprintf(scan, sizeof scan, "%s 6 %s\n", UPSTREAM_BSSID, UPSTREAM_SSID);
    board_file("scan", scan);
    nvram_set("wan_hwname", WAN_PORT);
    nvram_set("wan_proto", "pppoe");
    nvram_set("apcli_ssid", UPSTREAM_SSID);
    nvram_set("apselect", UPSTREAM_BSSID);
    nvram_set("apcli_channel", "6");
    if (nvram_commit() < 0)
        bench_fail("nvram_commit");
}

void map_allocation_counts()
{
    int fd = open(COUNT_FILE, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(alloc_table)) < 0)
        bench_fail(COUNT_FILE);
    void *p = mmap(nullptr, sizeof(alloc_table), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        bench_fail("mmap");
    close(fd);
    allocations = static_cast<const alloc_table *>(p);
}

long allocation_count(pid_t pid)
{
    for (const alloc_slot &s : allocations->slot) {
        if (__atomic_load_n(&s.pid, __ATOMIC_ACQUIRE) == pid)
            return __atomic_load_n(&s.allocations, __ATOMIC_RELAXED);
    }
    return 0;
}

pid_t start_counted(const char *const argv[])
{
    static const char *const env[] = {"LD_PRELOAD=" ALLOC_COUNT_LIB, "ALLOC_COUNT_FILE=/tmp/bench-allocs", nullptr};
    return spawn(argv, env, nullptr);
}

// A process that the kernel knows as pppd, as wanwatch finds the PPP daemon.
pid_t start_ppp_daemon()
{
    pid_t pid = fork();
    if (pid < 0)
        bench_fail("fork");
    if (pid == 0) {
        prctl(PR_SET_NAME, "pppd");
        for (;;)
            pause();
    }
    return pid;
}

process_set start_processes()
{
    process_set p;
    const char *timerd[] = {TIMERD_PATH, nullptr};
    const char *wanwatch[] = {WANWATCH_PATH, "10", nullptr};
    const char *buttond[] = {BUTTOND_PATH, nullptr};
    const char *loops[DAEMONS][3] = {{BARE_LOOP_PATH, "select", nullptr},
                                     {BARE_LOOP_PATH, "sleep", nullptr},
                                     {BARE_LOOP_PATH, "itimer", nullptr}};
    p.daemon[TIMERD] = start_counted(timerd);
    p.daemon[WANWATCH] = start_counted(wanwatch);
    // buttond goes to the background: the started process ends at once.
    wait_exit(start_counted(buttond));
    if (!wait_until([&] { return (p.daemon[BUTTOND] = find_process("buttond")) > 0; }))
        bench_fail("buttond did not start");
    for (int d = 0; d < DAEMONS; ++d)
        p.loop[d] = start_counted(loops[d]);
    return p;
}

// Every process has slept and woken at least once after its start-up.
bool past_first_poll(const process_set &p)
{
    for (int d = 0; d < DAEMONS; ++d) {
        if (sample_process(p.daemon[d]).voluntary_switches < 2 || sample_process(p.loop[d]).voluntary_switches < 2)
            return false;
    }
    return true;
}

// What drives the daemons at work, one step every STEP_MS.
struct workload {
    int timerd_socket;
    pid_t wanwatch;
    pid_t ppp_daemon; // 0 while there is none
    long redials;
    int action_lock;
    long step;
};

long redial_count()
{
    struct stat st;
    return stat(REDIAL_COUNT_FILE, &st) == 0 ? st.st_size : 0;
}

void send_control(int fd, int id, uint32_t control, size_t size = sizeof(timerproc_msg))
{
    timerproc_msg msg{0, id, control, 0};
    send(fd, &msg, size, 0);
}

// Unknown procedures and runts, then WlanTrack armed again to run in a child
// every second.
void datagram_burst(int fd)
{
    constexpr int BURST = 100;
    constexpr int UNKNOWN_ID = 99;
    for (int i = 0; i < BURST; ++i)
        send_control(fd, UNKNOWN_ID, 5, i % 2 == 0 ? sizeof(timerproc_msg) : 4);
    send_control(fd, 11, 1 | TIMERPROC_FORK | TIMERPROC_REPEAT);
}

// The stand-in PPP daemon: its link goes when wanwatch kills it, and a new
// one comes up after each re-dial.
void follow_ppp_daemon(workload *w)
{
    if (w->ppp_daemon > 0 && waitpid(w->ppp_daemon, nullptr, WNOHANG) == w->ppp_daemon) {
        w->ppp_daemon = 0;
        set_link(PPP_LINK, false);
    }
    long redials = redial_count();
    if (redials != w->redials && w->ppp_daemon == 0) {
        w->ppp_daemon = start_ppp_daemon();
        set_link(PPP_LINK, true);
    }
    w->redials = redials;
}

void workload_step(workload *w)
{
    const long k = w->step++;
    if (k % 40 == 0)
        datagram_burst(w->timerd_socket);
    // A cable pulled for 8 s of every 20, a re-dial asked for 6 s after it
    // is back, and a commit of another process every 2 s.
    if (k % 200 == 0)
        set_link(MODEM, false);
    if (k % 200 == 80)
        set_link(MODEM, true);
    if (k % 200 == 140)
        kill(w->wanwatch, SIGUSR1);
    if (k % 20 == 10) {
        nvram_seti("bench_tick", static_cast<int>(k));
        nvram_commit();
    }
    follow_ppp_daemon(w);
    // A press of 1.5 s every 3 s.
    if (k % 30 == 0)
        board_file("button", "pressed\n");
    if (k % 30 == 15)
        board_file("button", "released\n");
}

// Wake-ups and processor time per second in windows over seconds, with
// work done at every step when w is given.
void measure(const process_set &p, int seconds, workload *w, figures *out)
{
    const int windows = bench_rounds();
    const double window_ns = seconds * 1e9 / windows;
    for (int i = 0; i < windows; ++i) {
        proc_sample before[DAEMONS][2], after[DAEMONS][2];
        for (int d = 0; d < DAEMONS; ++d) {
            before[d][0] = sample_process(p.daemon[d]);
            before[d][1] = sample_process(p.loop[d]);
        }
        const double start = now_ns();
        while (now_ns() - start < window_ns) {
            if (w != nullptr)
                workload_step(w);
            sleep_ms(STEP_MS);
        }
        const double elapsed = (now_ns() - start) / 1e9;
        for (int d = 0; d < DAEMONS; ++d) {
            after[d][0] = sample_process(p.daemon[d]);
            after[d][1] = sample_process(p.loop[d]);
            for (int k = 0; k < 2; ++k) {
                series_add(&out->wakeups[d][k],
                           double(after[d][k].voluntary_switches - before[d][k].voluntary_switches) / elapsed);
                series_add(&out->cpu[d][k], (after[d][k].cpu_ns - before[d][k].cpu_ns) / 1000 / elapsed);
            }
        }
    }
}

void print_rows(const char *what, const char *state, const char *unit, series (&s)[DAEMONS][2])
{
    for (int d = 0; d < DAEMONS; ++d) {
        char name[64];
        snprintf(name, sizeof name, "%s_%s_%s", what, state, DAEMON_NAMES[d]);
        print_row(name, unit, &s[d][0], &s[d][1]);
    }
}

void print_memory(const process_set &p, const char *field, const char *row)
{
    for (int d = 0; d < DAEMONS; ++d) {
        char name[64];
        snprintf(name, sizeof name, "%s_%s", row, DAEMON_NAMES[d]);
        print_figure(name, "KiB", double(smaps_kib(p.daemon[d], field)), double(smaps_kib(p.loop[d], field)));
    }
}

} // namespace

int main()
{
    const int idle_seconds = env_seconds("BENCH_IDLE_SECONDS", 60);
    const int busy_seconds = env_seconds("BENCH_BUSY_SECONDS", 40);
    make_network();
    make_board_and_store();
    map_allocation_counts();
    workload w{};
    w.ppp_daemon = start_ppp_daemon();
    process_set p = start_processes();
    const double started = now_ns();
    if (!wait_until([&] { return now_ns() - started > FIRST_POLL_SECONDS * 1e9 && past_first_poll(p); }))
        bench_fail("the daemons do not poll");
    long first[DAEMONS];
    for (int d = 0; d < DAEMONS; ++d)
        first[d] = allocation_count(p.daemon[d]);

    static figures idle, busy;
    measure(p, idle_seconds, nullptr, &idle);

    w.timerd_socket = connect_datagram(TIMERPROC_SOCKET);
    w.wanwatch = p.daemon[WANWATCH];
    w.action_lock = open(FW_ACTION_LOCK, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (w.action_lock < 0 || flock(w.action_lock, LOCK_EX) < 0)
        bench_fail(FW_ACTION_LOCK);
    measure(p, busy_seconds, &w, &busy);

    for (int d = 0; d < DAEMONS; ++d) {
        char name[64];
        snprintf(name, sizeof name, "heap_steady_%s", DAEMON_NAMES[d]);
        print_figure(name, "allocs", double(allocation_count(p.daemon[d]) - first[d]), 0);
    }
    print_rows("wakeups", "idle", "/s", idle.wakeups);
    print_rows("cpu", "idle", "us/s", idle.cpu);
    print_rows("wakeups", "busy", "/s", busy.wakeups);
    print_rows("cpu", "busy", "us/s", busy.cpu);
    print_memory(p, "Rss", "rss");
    print_memory(p, "Private_Dirty", "private_dirty");

    for (int d = 0; d < DAEMONS; ++d) {
        kill(p.daemon[d], SIGKILL);
        kill(p.loop[d], SIGKILL);
    }
    if (w.ppp_daemon > 0)
        kill(w.ppp_daemon, SIGKILL);
    return 0;
}
