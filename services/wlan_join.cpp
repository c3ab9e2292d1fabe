// SPDX-License-Identifier: ISC
// The join's rule, the same for every board backend: an earlier join's
// rejoiner ends first, then the change's bounded tries; a client that did
// not associate in them is logged and left to a rejoiner.
#include "wlan_join.h"

#include "join_system.h"
#include "wlan_rejoiner.h"

#include <syslog.h>

int wlan_join(const char *bssid, int channel, const char *ssid)
{
    rejoiner_end();
    const wlan_target target{bssid, channel, ssid};
    switch (join_tries(SYSTEM_JOIN, target)) {
    case JOINED:
        return 0;
    case JOIN_REFUSED:
        syslog(LOG_ERR, "apselect: cannot join %s on channel %d", bssid, channel);
        return -1;
    case NOT_ASSOCIATED:
        break;
    }
    if (rejoiner_start(target) < 0)
        syslog(LOG_ERR, "apselect: not associated with %s on channel %d after %d tries; cannot ask again: %m", bssid,
               channel, JOIN_TRIES);
    else
        syslog(LOG_ERR, "apselect: not associated with %s on channel %d after %d tries; asking again, %d s to %d s apart",
               bssid, channel, JOIN_TRIES, REJOIN_FIRST_S, REJOIN_LAST_S);
    return -1;
}
