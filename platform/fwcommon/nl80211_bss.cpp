/*
 * Turns one scan-result message into a bss_entry with two parses, first of the message's
 * attributes and then of those nested in its BSS attribute. Presence and type checks come before
 * anything is written to bss. The name is then taken from the information elements and the channel
 * worked out from the frequency. No state is kept between calls.
 */
#include "nl80211_bss.h"

#include "genl.h"
#include "wlan_channel.h"
#include "wlan_ies.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>

#include <cstring>

namespace {

constexpr size_t bssid_len = 6;
static_assert(sizeof(wlan_cell_info::bssid) == bssid_len);
static_assert(sizeof(wlan_cell_info::ssid) > wlan_ssid_max, "room for the NUL");

// An absent attribute passes, so optional ones need no special case and required ones must be
// tested for null separately. A len of 0 leaves the size check to the type alone.
bool valid(const nlattr *attr, mnl_attr_data_type type, size_t len = 0)
{
    if (attr == nullptr)
        return true;
    return (len != 0 ? mnl_attr_validate2(attr, type, len) : mnl_attr_validate(attr, type)) == 0;
}

bool read_ssid(const nlattr *ies, char *ssid)
{
    // wlan_ies_ssid needs an array of exactly this size, which the pointer ssid cannot stand for,
    // so the name is read here and copied with its NUL.
    char name[wlan_ssid_max + 1];
    int len = ies == nullptr ? -1
                             : wlan_ies_ssid(static_cast<const unsigned char *>(mnl_attr_get_payload(ies)),
                                             mnl_attr_get_payload_len(ies), name);
    if (len < 0)
        return false;
    memcpy(ssid, name, static_cast<size_t>(len) + 1);
    return true;
}

} // namespace

bool nl80211_bss_read(const nlmsghdr *nlh, bss_entry *bss)
{
    const nlattr *msg[NL80211_ATTR_MAX + 1] = {};
    genl_attr_table msg_table{msg, NL80211_ATTR_MAX};
    if (mnl_attr_parse(nlh, sizeof(genlmsghdr), genl_keep_attr, &msg_table) != MNL_CB_OK ||
        msg[NL80211_ATTR_BSS] == nullptr || !valid(msg[NL80211_ATTR_BSS], MNL_TYPE_NESTED))
        return false;
    const nlattr *attr[NL80211_BSS_MAX + 1] = {};
    genl_attr_table bss_table{attr, NL80211_BSS_MAX};
    if (mnl_attr_parse_nested(msg[NL80211_ATTR_BSS], genl_keep_attr, &bss_table) != MNL_CB_OK)
        return false;
    if (attr[NL80211_BSS_BSSID] == nullptr || attr[NL80211_BSS_FREQUENCY] == nullptr ||
        !valid(attr[NL80211_BSS_BSSID], MNL_TYPE_BINARY, bssid_len) ||
        !valid(attr[NL80211_BSS_FREQUENCY], MNL_TYPE_U32) || !valid(attr[NL80211_BSS_STATUS], MNL_TYPE_U32) ||
        !valid(attr[NL80211_BSS_LAST_SEEN_BOOTTIME], MNL_TYPE_U64))
        return false;
    // Cleared only after the checks, so a failure above leaves bss untouched, while a missing name
    // below leaves it zeroed. The zeros also serve as last_seen_ns when that attribute is absent.
    memset(bss, 0, sizeof *bss);
    // The latest elements (probe response or beacon) name a hidden network
    // that its beacon leaves blank.
    if (!read_ssid(attr[NL80211_BSS_INFORMATION_ELEMENTS], bss->cell.ssid) &&
        !read_ssid(attr[NL80211_BSS_BEACON_IES], bss->cell.ssid))
        return false;
    memcpy(bss->cell.bssid, mnl_attr_get_payload(attr[NL80211_BSS_BSSID]), bssid_len);
    // For example, 2437 MHz gives (2437 - 2407) / 5 = 6. An unknown frequency gives channel 0 and
    // the entry is still accepted.
    bss->cell.channel = wlan_channel_of_frequency(mnl_attr_get_u32(attr[NL80211_BSS_FREQUENCY]));
    if (attr[NL80211_BSS_LAST_SEEN_BOOTTIME] != nullptr)
        bss->last_seen_ns = mnl_attr_get_u64(attr[NL80211_BSS_LAST_SEEN_BOOTTIME]);
    bss->associated = attr[NL80211_BSS_STATUS] != nullptr &&
                      mnl_attr_get_u32(attr[NL80211_BSS_STATUS]) == NL80211_BSS_STATUS_ASSOCIATED;
    return true;
}
