// SPDX-License-Identifier: ISC
#include "nl80211_bss.h"

#include "genl.h"
#include "wlan_channel.h"
#include "wlan_ies.h"

#include <linux/nl80211.h>

#include <string.h>

namespace {

constexpr uint16_t bssid_len = 6;
static_assert(sizeof(wlan_cell_info::bssid) == bssid_len);
static_assert(sizeof(wlan_cell_info::ssid) > wlan_ssid_max, "room for the NUL");

// Sizes are exact: an attribute of another size fails the whole entry.
// Of a message, only the attributes up to the BSS are read.
struct policies {
    nla_policy message[NL80211_ATTR_BSS + 1];
    nla_policy bss[NL80211_BSS_MAX + 1];
};

constexpr policies make_policies()
{
    policies p{};
    p.message[NL80211_ATTR_BSS] = {NLA_NESTED, 0, 0};
    p.bss[NL80211_BSS_BSSID] = {NLA_UNSPEC, bssid_len, bssid_len};
    p.bss[NL80211_BSS_FREQUENCY] = {NLA_U32, 4, 4};
    p.bss[NL80211_BSS_STATUS] = {NLA_U32, 4, 4};
    p.bss[NL80211_BSS_LAST_SEEN_BOOTTIME] = {NLA_U64, 8, 8};
    return p;
}

policies policy = make_policies();

bool read_ssid(const nlattr *ies, char *ssid)
{
    char name[wlan_ssid_max + 1];
    int len = ies == nullptr ? -1
                             : wlan_ies_ssid(static_cast<const unsigned char *>(nla_data(ies)),
                                             static_cast<size_t>(nla_len(ies)), name);
    if (len < 0)
        return false;
    memcpy(ssid, name, static_cast<size_t>(len) + 1);
    return true;
}

} // namespace

bool nl80211_bss_read(const nlmsghdr *nlh, bss_entry *bss)
{
    nlattr *msg[NL80211_ATTR_BSS + 1];
    nlattr *attr[NL80211_BSS_MAX + 1];
    if (!genl_attributes(nlh, msg, NL80211_ATTR_BSS, policy.message) || msg[NL80211_ATTR_BSS] == nullptr ||
        nla_parse_nested(attr, NL80211_BSS_MAX, msg[NL80211_ATTR_BSS], policy.bss) < 0 ||
        attr[NL80211_BSS_BSSID] == nullptr || attr[NL80211_BSS_FREQUENCY] == nullptr)
        return false;
    memset(bss, 0, sizeof *bss);
    // The latest elements (probe response or beacon) name a hidden network
    // that its beacon leaves blank; the beacon's serve when they are
    // missing, broken or blank. Blank in both: a hidden network.
    bool named = read_ssid(attr[NL80211_BSS_INFORMATION_ELEMENTS], bss->cell.ssid);
    if (!named || bss->cell.ssid[0] == '\0')
        named = read_ssid(attr[NL80211_BSS_BEACON_IES], bss->cell.ssid) || named;
    if (!named)
        return false;
    memcpy(bss->cell.bssid, nla_data(attr[NL80211_BSS_BSSID]), bssid_len);
    bss->cell.channel = wlan_channel_of_frequency(nla_get_u32(attr[NL80211_BSS_FREQUENCY]));
    if (attr[NL80211_BSS_LAST_SEEN_BOOTTIME] != nullptr)
        bss->last_seen_ns = nla_get_u64(attr[NL80211_BSS_LAST_SEEN_BOOTTIME]);
    bss->associated = attr[NL80211_BSS_STATUS] != nullptr &&
                      nla_get_u32(attr[NL80211_BSS_STATUS]) == NL80211_BSS_STATUS_ASSOCIATED;
    return true;
}

void nl80211_bss_take(const nlmsghdr *nlh, bss_dump *dump)
{
    bss_entry bss;
    if (genl_command(nlh) != NL80211_CMD_NEW_SCAN_RESULTS || !nl80211_bss_read(nlh, &bss))
        return;
    dump->associated = dump->associated || bss.associated;
    // A hidden network has no name to be found by (and with an empty
    // "apcli_ssid" WlanTrack would follow the first one); a kernel that
    // does not tell when an entry was heard has every entry taken.
    bool heard = bss.last_seen_ns == 0 || bss.last_seen_ns >= dump->heard_since_ns;
    if (dump->cells != nullptr && dump->found < dump->capacity && heard && bss.cell.ssid[0] != '\0')
        memcpy(&dump->cells[dump->found++], &bss.cell, sizeof bss.cell);
}
