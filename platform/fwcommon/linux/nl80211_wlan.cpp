// SPDX-License-Identifier: ISC
// The wireless client (the interface FW_WLAN_CLIENT_IF) through nl80211:
// its association state and the access-point scan.
//
// The client is connected while the kernel marks one of its scan results
// (BSS entries) as the one it is associated with, as "iw dev IF link"
// tells it. A scan is asked for (NL80211_CMD_TRIGGER_SCAN, active, every
// channel) at the first call of get_wlan_cell_info and its end awaited on
// nl80211's "scan" multicast group for up to a second per call; until it
// ends, calls answer WLAN_SCAN_NOT_READY (a scan whose end is not seen
// within 30 seconds is asked for again). When it has ended, the call
// reports the BSS entries heard since the scan was asked for (all of them
// from a kernel that does not tell when each was heard), hidden networks
// left out, in the kernel's order: an access point that moved leaves its
// old entry behind for a while, and that one is not reported. The next
// call asks for a new scan. A scan that is already running (asked for by another process) is
// awaited instead. Each process has its own socket and scan: a forked
// child starts afresh.
#include "exported.h"

#include "genl.h"
#include "nl80211_bss.h"

#include <linux/nl80211.h>
#include <net/if.h>
#include <netlink/genl/ctrl.h>
#include <poll.h>
#include <unistd.h>

#include <errno.h>
#include <string.h>
#include <time.h>

namespace {

constexpr char client_if[] = FW_WLAN_CLIENT_IF;
constexpr int scan_wait_ms = 1000;
// Entries kept from one scan: a table longer than this gets the first ones.
constexpr int cells_max = 64;

// nl80211's family and "scan" group ids, 0 until asked for; the kernel
// keeps them while it runs.
struct nl80211_ids {
    int family;
    int scan_group;
};
nl80211_ids ids;

struct scan_state {
    pid_t pid;         // the process that owns the socket
    nl_sock *events;   // member of the "scan" group
    bool pending;      // asked for, end not seen yet
    uint64_t asked_ns; // CLOCK_BOOTTIME when it was asked for
};
scan_state scan;

int lookup_ids()
{
    if (ids.family > 0 && ids.scan_group > 0)
        return 0;
    nl_sock *sk = genl_open();
    if (sk == nullptr)
        return -1;
    nl80211_ids found{genl_ctrl_resolve(sk, NL80211_GENL_NAME),
                      genl_ctrl_resolve_grp(sk, NL80211_GENL_NAME, NL80211_MULTICAST_GROUP_SCAN)};
    nl_socket_free(sk);
    if (found.family <= 0 || found.scan_group <= 0)
        return -1;
    ids = found;
    return 0;
}

// One request to the client's interface, its replies to cb.
int client_request(uint8_t cmd, int flags, bool wildcard_ssid, nl_recvmsg_msg_cb_t cb, void *data)
{
    unsigned int ifindex = if_nametoindex(client_if);
    if (ifindex == 0 || lookup_ids() < 0)
        return -1;
    nl_msg *req = genl_request(ids.family, cmd, flags);
    if (req == nullptr)
        return -1;
    bool built = nla_put_u32(req, NL80211_ATTR_IFINDEX, ifindex) == 0;
    if (built && wildcard_ssid) {
        // Active: the wildcard SSID asks every access point to answer.
        nlattr *ssids = nla_nest_start(req, NL80211_ATTR_SCAN_SSIDS);
        built = ssids != nullptr && nla_put(req, 1, 0, "") == 0 && nla_nest_end(req, ssids) == 0;
    }
    nl_sock *sk = built ? genl_open() : nullptr;
    if (sk == nullptr) {
        nlmsg_free(req);
        return -1;
    }
    int r = genl_exchange(sk, req, cb, data);
    int saved = errno;
    nl_socket_free(sk);
    errno = saved;
    return r;
}

int take_bss(nl_msg *msg, void *dump)
{
    nl80211_bss_take(nlmsg_hdr(msg), static_cast<bss_dump *>(dump));
    return NL_OK;
}

int dump_scan(bss_dump *dump)
{
    return client_request(NL80211_CMD_GET_SCAN, NLM_F_DUMP, false, take_bss, dump);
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

int take_scan_event(nl_msg *msg, void *data)
{
    auto *end = static_cast<scan_end *>(data);
    const nlmsghdr *nlh = nlmsg_hdr(msg);
    uint8_t cmd = genl_command(nlh);
    if (cmd != NL80211_CMD_NEW_SCAN_RESULTS && cmd != NL80211_CMD_SCAN_ABORTED)
        return NL_SKIP;
    nla_policy policy[NL80211_ATTR_IFINDEX + 1] = {};
    policy[NL80211_ATTR_IFINDEX] = {NLA_U32, 4, 4};
    nlattr *attr[NL80211_ATTR_IFINDEX + 1];
    if (!genl_attributes(nlh, attr, NL80211_ATTR_IFINDEX, policy) || attr[NL80211_ATTR_IFINDEX] == nullptr ||
        nla_get_u32(attr[NL80211_ATTR_IFINDEX]) != end->ifindex)
        return NL_SKIP; // another interface's scan
    end->ended = true;
    end->aborted = cmd == NL80211_CMD_SCAN_ABORTED;
    return NL_STOP;
}

// Events carry no sequence number of this socket's requests.
int any_sequence(nl_msg *, void *)
{
    return NL_OK;
}

int remaining_ms(const timespec &deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ms = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// Waits up to scan_wait_ms for the end of the scan on ifindex. -1 with
// errno ENOBUFS when events were lost.
int await_scan_end(uint32_t ifindex, scan_end *end)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += scan_wait_ms / 1000;
    deadline.tv_nsec += (scan_wait_ms % 1000) * 1000000L;
    *end = scan_end{ifindex, false, false};
    nl_cb *handlers = nl_cb_alloc(NL_CB_DEFAULT);
    if (handlers == nullptr)
        return -1;
    nl_cb_set(handlers, NL_CB_SEQ_CHECK, NL_CB_CUSTOM, any_sequence, nullptr);
    nl_cb_set(handlers, NL_CB_VALID, NL_CB_CUSTOM, take_scan_event, end);
    pollfd pfd{nl_socket_get_fd(scan.events), POLLIN, 0};
    int result = 0;
    while (!end->ended) {
        int ready = poll(&pfd, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            result = ready;
            break;
        }
        int r = nl_recvmsgs(scan.events, handlers);
        if (r < 0 && !end->ended && r != -NLE_AGAIN) {
            // libnl's name for a receive queue that overflowed
            errno = r == -NLE_NOMEM ? ENOBUFS : EIO;
            result = -1;
            break;
        }
    }
    nl_cb_put(handlers);
    return result;
}

// This process's own socket on the "scan" group: a forked child drops the
// one it inherited with its parent's scan.
int own_scan_socket()
{
    pid_t self = getpid();
    if (scan.pid != self) {
        if (scan.events != nullptr)
            nl_socket_free(scan.events);
        scan = scan_state{};
        scan.pid = self;
    }
    if (scan.events != nullptr)
        return 0;
    scan.events = genl_open();
    if (scan.events == nullptr)
        return -1;
    if (nl_socket_add_membership(scan.events, ids.scan_group) < 0 || nl_socket_set_nonblocking(scan.events) < 0) {
        nl_socket_free(scan.events);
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
    if (scan.pending && scan_pending_expired(scan.asked_ns, boottime_ns()))
        scan.pending = false;
    if (!scan.pending) {
        scan.asked_ns = boottime_ns();
        // EBUSY: a scan runs already; its end is awaited as this one's.
        if (client_request(NL80211_CMD_TRIGGER_SCAN, 0, true, nullptr, nullptr) < 0 && errno != EBUSY)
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
    bss_dump dump{cells, cells_max, 0, scan.asked_ns, false};
    if (dump_scan(&dump) < 0)
        return -1;
    int n = dump.found < count ? dump.found : count;
    memcpy(table, cells, static_cast<size_t>(n) * sizeof *cells);
    return n;
}
