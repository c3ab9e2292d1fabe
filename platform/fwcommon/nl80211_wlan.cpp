// The wireless client (the interface FW_WLAN_CLIENT_IF) through nl80211:
// its association state and the access-point scan.
//
// The client is connected while the kernel marks one of its scan results
// (BSS entries) as the one it is associated with, as "iw dev IF link"
// tells it. A scan is asked for (NL80211_CMD_TRIGGER_SCAN, active, every
// channel) at the first call of get_wlan_cell_info and its end awaited on
// nl80211's "scan" multicast group for up to a second per call; until it
// ends, calls answer WLAN_SCAN_NOT_READY. When it has ended, the call
// reports the BSS entries heard since the scan was asked for, in the
// kernel's order: an access point that moved leaves its old entry behind
// for a while, and that one is not reported. The next call asks for a new
// scan. A scan that is already running (asked for by another process) is
// awaited instead. Each process has its own socket and scan: a forked
// child starts afresh.
#include "exported.h"

#include "genl.h"
#include "nl80211_bss.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr char client_if[] = FW_WLAN_CLIENT_IF;
constexpr int scan_wait_ms = 1000;
// Entries kept from one scan: a table longer than this gets the first ones.
constexpr int cells_max = 64;
constexpr char scan_group_name[] = "scan";

// nl80211's family and "scan" group ids, 0 until asked for; the kernel
// keeps them while it runs.
struct nl80211_ids {
    uint16_t family;
    uint32_t scan_group;
};
nl80211_ids ids;

struct scan_state {
    pid_t pid;             // the process that owns the socket
    mnl_socket *events;    // member of the "scan" group
    bool pending;          // asked for, end not seen yet
    uint64_t asked_ns;     // CLOCK_BOOTTIME when it was asked for
};
scan_state scan;

// One group of the family's list: keeps the id of the "scan" group.
int take_group(const nlattr *group, void *data)
{
    const nlattr *attr[CTRL_ATTR_MCAST_GRP_MAX + 1] = {};
    genl_attr_table table{attr, CTRL_ATTR_MCAST_GRP_MAX};
    if (mnl_attr_parse_nested(group, genl_keep_attr, &table) != MNL_CB_OK || attr[CTRL_ATTR_MCAST_GRP_NAME] == nullptr ||
        attr[CTRL_ATTR_MCAST_GRP_ID] == nullptr || mnl_attr_validate(attr[CTRL_ATTR_MCAST_GRP_NAME], MNL_TYPE_STRING) < 0 ||
        mnl_attr_validate(attr[CTRL_ATTR_MCAST_GRP_ID], MNL_TYPE_U32) < 0)
        return MNL_CB_OK;
    if (strcmp(mnl_attr_get_str(attr[CTRL_ATTR_MCAST_GRP_NAME]), scan_group_name) == 0)
        *static_cast<uint32_t *>(data) = mnl_attr_get_u32(attr[CTRL_ATTR_MCAST_GRP_ID]);
    return MNL_CB_OK;
}

int take_family(const nlmsghdr *nlh, void *data)
{
    auto *found = static_cast<nl80211_ids *>(data);
    const nlattr *attr[CTRL_ATTR_MAX + 1] = {};
    genl_attr_table table{attr, CTRL_ATTR_MAX};
    if (mnl_attr_parse(nlh, sizeof(genlmsghdr), genl_keep_attr, &table) != MNL_CB_OK)
        return MNL_CB_ERROR;
    if (attr[CTRL_ATTR_FAMILY_ID] != nullptr && mnl_attr_validate(attr[CTRL_ATTR_FAMILY_ID], MNL_TYPE_U16) == 0)
        found->family = mnl_attr_get_u16(attr[CTRL_ATTR_FAMILY_ID]);
    if (attr[CTRL_ATTR_MCAST_GROUPS] != nullptr &&
        mnl_attr_parse_nested(attr[CTRL_ATTR_MCAST_GROUPS], take_group, &found->scan_group) != MNL_CB_OK)
        return MNL_CB_ERROR;
    return MNL_CB_OK;
}

int lookup_ids()
{
    if (ids.family != 0 && ids.scan_group != 0)
        return 0;
    mnl_socket *nl = genl_open();
    if (nl == nullptr)
        return -1;
    char buf[128];
    nlmsghdr *req = genl_request(buf, GENL_ID_CTRL, CTRL_CMD_GETFAMILY, 0);
    mnl_attr_put_strz(req, CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME);
    nl80211_ids found{};
    int r = genl_exchange(nl, req, take_family, &found);
    mnl_socket_close(nl);
    if (r < 0 || found.family == 0 || found.scan_group == 0)
        return -1;
    ids = found;
    return 0;
}

// One request to the client's interface, its replies to cb.
int client_request(uint8_t cmd, uint16_t flags, void (*add)(nlmsghdr *), mnl_cb_t cb, void *data)
{
    unsigned int ifindex = if_nametoindex(client_if);
    if (ifindex == 0 || lookup_ids() < 0)
        return -1;
    mnl_socket *nl = genl_open();
    if (nl == nullptr)
        return -1;
    char buf[128];
    nlmsghdr *req = genl_request(buf, ids.family, cmd, flags);
    mnl_attr_put_u32(req, NL80211_ATTR_IFINDEX, ifindex);
    if (add != nullptr)
        add(req);
    int r = genl_exchange(nl, req, cb, data);
    int saved = errno;
    mnl_socket_close(nl);
    errno = saved;
    return r;
}

struct bss_dump {
    wlan_cell_info *cells; // null: only the association is wanted
    int found;
    uint64_t heard_since_ns;
    bool associated;
};

int take_bss(const nlmsghdr *nlh, void *data)
{
    auto *dump = static_cast<bss_dump *>(data);
    bss_entry bss;
    if (genl_command(nlh) != NL80211_CMD_NEW_SCAN_RESULTS || !nl80211_bss_read(nlh, &bss))
        return MNL_CB_OK; // not an access point this can report
    dump->associated = dump->associated || bss.associated;
    if (dump->cells != nullptr && dump->found < cells_max && bss.last_seen_ns >= dump->heard_since_ns)
        memcpy(&dump->cells[dump->found++], &bss.cell, sizeof bss.cell);
    return MNL_CB_OK;
}

int dump_scan(bss_dump *dump)
{
    return client_request(NL80211_CMD_GET_SCAN, NLM_F_DUMP, nullptr, take_bss, dump);
}

// Active: the wildcard SSID asks every access point to answer at once.
void add_wildcard_ssid(nlmsghdr *req)
{
    nlattr *ssids = mnl_attr_nest_start(req, NL80211_ATTR_SCAN_SSIDS);
    mnl_attr_put(req, 1, 0, "");
    mnl_attr_nest_end(req, ssids);
}

uint64_t boottime_ns()
{
    timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

struct scan_end {
    uint32_t ifindex;
    bool ended;
    bool aborted;
};

int take_scan_event(const nlmsghdr *nlh, void *data)
{
    auto *end = static_cast<scan_end *>(data);
    uint8_t cmd = genl_command(nlh);
    if (cmd != NL80211_CMD_NEW_SCAN_RESULTS && cmd != NL80211_CMD_SCAN_ABORTED)
        return MNL_CB_OK;
    const nlattr *attr[NL80211_ATTR_MAX + 1] = {};
    genl_attr_table table{attr, NL80211_ATTR_MAX};
    if (mnl_attr_parse(nlh, sizeof(genlmsghdr), genl_keep_attr, &table) != MNL_CB_OK ||
        attr[NL80211_ATTR_IFINDEX] == nullptr || mnl_attr_validate(attr[NL80211_ATTR_IFINDEX], MNL_TYPE_U32) < 0 ||
        mnl_attr_get_u32(attr[NL80211_ATTR_IFINDEX]) != end->ifindex)
        return MNL_CB_OK; // another interface's scan
    end->ended = true;
    end->aborted = cmd == NL80211_CMD_SCAN_ABORTED;
    return MNL_CB_STOP;
}

int remaining_ms(const timespec &deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ms = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// Waits up to scan_wait_ms for the end of the scan on ifindex.
int await_scan_end(uint32_t ifindex, scan_end *end)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += scan_wait_ms / 1000;
    deadline.tv_nsec += (scan_wait_ms % 1000) * 1000000L;
    pollfd pfd{mnl_socket_get_fd(scan.events), POLLIN, 0};
    char buf[genl_buffer_size];
    *end = scan_end{ifindex, false, false};
    for (;;) {
        int ready = poll(&pfd, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready;
        ssize_t n = mnl_socket_recvfrom(scan.events, buf, sizeof buf);
        if (n < 0)
            return -1;
        if (mnl_cb_run(buf, static_cast<size_t>(n), 0, 0, take_scan_event, end) == MNL_CB_STOP && end->ended)
            return 0;
    }
}

// This process's own socket on the "scan" group: a forked child drops the
// one it inherited with its parent's scan.
int own_scan_socket()
{
    pid_t self = getpid();
    if (scan.pid != self) {
        if (scan.events != nullptr)
            mnl_socket_close(scan.events);
        scan = scan_state{};
        scan.pid = self;
    }
    if (scan.events != nullptr)
        return 0;
    scan.events = genl_open();
    if (scan.events == nullptr)
        return -1;
    unsigned int group = ids.scan_group;
    if (mnl_socket_setsockopt(scan.events, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) < 0) {
        mnl_socket_close(scan.events);
        scan.events = nullptr;
        return -1;
    }
    return 0;
}

// 1 when the scan this process asked for has ended with results, 0 while
// it runs, -1 on failure.
int scan_progress()
{
    uint32_t ifindex = if_nametoindex(client_if);
    if (ifindex == 0 || lookup_ids() < 0 || own_scan_socket() < 0)
        return -1;
    if (!scan.pending) {
        scan.asked_ns = boottime_ns();
        // EBUSY: a scan runs already; its end is awaited as this one's.
        if (client_request(NL80211_CMD_TRIGGER_SCAN, 0, add_wildcard_ssid, nullptr, nullptr) < 0 && errno != EBUSY)
            return -1;
        scan.pending = true;
    }
    scan_end end;
    if (await_scan_end(ifindex, &end) < 0) {
        if (errno != ENOBUFS)
            return -1;
        scan.pending = false; // events were lost: ask again
        return 0;
    }
    if (!end.ended)
        return 0;
    scan.pending = false;
    return end.aborted ? 0 : 1;
}

} // namespace

int get_wlan_sta_connstate(void)
{
    bss_dump dump{};
    if (dump_scan(&dump) < 0)
        return -1;
    return dump.associated ? 1 : 0;
}

int get_wlan_cell_info(struct wlan_cell_info *table, int count)
{
    if (table == nullptr || count <= 0)
        return -1;
    int progress = scan_progress();
    if (progress <= 0)
        return progress < 0 ? -1 : WLAN_SCAN_NOT_READY;
    wlan_cell_info cells[cells_max];
    bss_dump dump{cells, 0, scan.asked_ns, false};
    if (dump_scan(&dump) < 0)
        return -1;
    int n = dump.found < count ? dump.found : count;
    memcpy(table, cells, static_cast<size_t>(n) * sizeof *cells);
    return n;
}
