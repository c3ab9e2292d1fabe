// SPDX-License-Identifier: ISC
#include "wlan_track.h"

#include <fwsys/confstore.h>
#include <fwsys/fwcommon.h>
#include "os.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <syslog.h>

namespace {

constexpr int SCAN_ENTRIES = 32;
// Sleeps of one second between scans whose results are not ready yet.
constexpr int SCAN_RETRIES = 10;
constexpr unsigned char EMPTY_ENTRY = 0xFF;
constexpr pid_t INIT_PID = 1;

// The network name of a scan entry as text: it comes from the air, so the
// field need not hold a NUL.
struct ssid_text {
    char text[sizeof(wlan_cell_info::ssid) + 1];
};

timerproc wlan_track_rec;

void stop_schedule()
{
    ipc_send_timerproc_def(WLAN_TRACK_ID, 0, 0, 1, 0);
}

size_t ssid_length(const wlan_cell_info &cell)
{
    return strnlen(cell.ssid, sizeof cell.ssid);
}

bool ssid_matches(const wlan_cell_info &cell, const char *wanted)
{
    const size_t len = ssid_length(cell);
    return strnlen(wanted, len + 1) == len && memcmp(cell.ssid, wanted, len) == 0;
}

ssid_text ssid_of(const wlan_cell_info &cell)
{
    ssid_text ssid;
    const size_t len = ssid_length(cell);
    memcpy(ssid.text, cell.ssid, len);
    ssid.text[len] = '\0';
    return ssid;
}

// Every entry the scan leaves alone must read as empty.
void prepare_scan(wlan_cell_info (&table)[SCAN_ENTRIES])
{
    for (wlan_cell_info &cell : table) {
        memset(&cell, 0, sizeof cell);
        cell.bssid[0] = EMPTY_ENTRY;
    }
}

int scan(wlan_cell_info (&table)[SCAN_ENTRIES])
{
    int result = get_wlan_cell_info(table, SCAN_ENTRIES);
    for (int retry = 0; result == WLAN_SCAN_NOT_READY && retry < SCAN_RETRIES; ++retry) {
        os_sleep(1);
        result = get_wlan_cell_info(table, SCAN_ENTRIES);
    }
    return result;
}

// The first entry, in table order, with the wanted network name; its
// address text is left in bssid.
const wlan_cell_info *find_upstream(const wlan_cell_info (&table)[SCAN_ENTRIES], const char *wanted,
                                    char (&bssid)[ETHER_TEXT_SIZE])
{
    for (const wlan_cell_info &cell : table) {
        if (cell.bssid[0] == EMPTY_ENTRY)
            continue;
        ether_etoa(cell.bssid, bssid);
        if (wanted != nullptr && ssid_matches(cell, wanted))
            return &cell;
    }
    return nullptr;
}

// Arms the schedule again as the run found it (the daemon's copy of the
// record is out of reach of a child), but counting from now: a store that
// stays full must not make every tick retry. A one-shot schedule has had
// its run: armed again, it would retry for as long as the store stays full.
void restore_schedule(const timerproc *rec)
{
    if ((rec->flags & TIMERPROC_REPEAT) == 0)
        return;
    ipc_send_timerproc_def(WLAN_TRACK_ID, rec->interval, rec->flags & ~TIMERPROC_IMMEDIATE, rec->param, 0);
}

// The schedule is stopped first, so that the daemon forks no further run
// while this one rewrites the store; process 1 is asked to apply the change
// only once it is committed. A change that cannot be committed is not
// announced, and a periodic schedule is left to retry it. 0 when applied.
int follow_upstream(const timerproc *rec, const char *bssid, const wlan_cell_info &cell, bool follow)
{
    const ssid_text ssid = ssid_of(cell);
    const int channel = cell.channel;
    stop_schedule();
    os_syslog(LOG_INFO, "WlanTrack update STA to apselect=[%s] ssid=[%s] channel=[%d]", bssid, ssid.text, channel);
    nvram_set("apselect", bssid);
    nvram_set("apcli_ssid", ssid.text);
    if (follow)
        nvram_set(wl_param(0, "ssid"), ssid.text);
    nvram_seti("apcli_channel", channel);
    nvram_seti(wl_param(0, "channel"), channel);
    nvram_set("action_service", "apselect");
    if (nvram_commit() < 0) {
        os_syslog(LOG_ERR, "WlanTrack cannot commit apselect=[%s] ssid=[%s] channel=[%d]: %s", bssid, ssid.text,
                   channel, strerror(errno));
        restore_schedule(rec);
        return -1;
    }
    os_kill(INIT_PID, SIGUSR1);
    return 0;
}

int track_upstream(const timerproc *rec)
{
    if (get_wlan_sta_connstate() == 1) {
        stop_schedule();
        return 0;
    }
    const char *apselect = nvram_get("apselect");
    if (apselect == nullptr)
        return -1;
    wlan_cell_info table[SCAN_ENTRIES];
    prepare_scan(table);
    const char *apcli_ssid = nvram_get("apcli_ssid");
    const int apcli_channel = nvram_geti("apcli_channel");
    const bool follow = nvram_match(wl_param(0, "ssid"), apcli_ssid) != 0;
    if (scan(table) <= 0)
        return -1;
    char bssid[ETHER_TEXT_SIZE];
    const wlan_cell_info *upstream = find_upstream(table, apcli_ssid, bssid);
    if (upstream == nullptr)
        return -1;
    if (upstream->channel == apcli_channel && strcmp(bssid, apselect) == 0)
        return 0;
    return follow_upstream(rec, bssid, *upstream, follow);
}

} // namespace

int wlan_track(timerproc *rec)
{
    if (rec->busy != 0)
        return -1;
    rec->busy = 1;
    const int result = track_upstream(rec);
    rec->busy = 0;
    return result;
}

int timerproc_init_misc()
{
    memset(&wlan_track_rec, 0, sizeof wlan_track_rec);
    wlan_track_rec.id = WLAN_TRACK_ID;
    wlan_track_rec.proc = wlan_track;
    strncpy(wlan_track_rec.name, "WlanTrack", sizeof wlan_track_rec.name - 1);
    return register_timerproc(&wlan_track_rec);
}
