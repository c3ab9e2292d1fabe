// SPDX-License-Identifier: ISC
#include "join_rule.h"

bool associated_within(const join_seam &seam, long long ms)
{
    const long long end = seam.now_ms() + ms;
    for (;;) {
        if (seam.associated())
            return true;
        const long long left = end - seam.now_ms();
        if (left <= 0)
            return false;
        seam.sleep_ms(left < JOIN_POLL_MS ? left : JOIN_POLL_MS);
    }
}

join_outcome join_attempt(const join_seam &seam, const wlan_target &target)
{
    // A failed ask may still find the client associated (one it was asked
    // for before), so the wait is made all the same.
    if (seam.ask(target) == WLAN_ASK_REFUSED)
        return JOIN_REFUSED;
    return associated_within(seam, seam.associate_ms) ? JOINED : NOT_ASSOCIATED;
}

join_outcome join_tries(const join_seam &seam, const wlan_target &target)
{
    join_outcome outcome = NOT_ASSOCIATED;
    for (int tries = 0; tries < JOIN_TRIES && outcome == NOT_ASSOCIATED; ++tries)
        outcome = join_attempt(seam, target);
    return outcome;
}

join_outcome rejoin_attempt(const join_seam &seam, const wlan_target &target)
{
    return seam.associated() ? JOINED : join_attempt(seam, target);
}

int rejoin(const join_seam &seam, const wlan_target &target)
{
    int attempts = 0;
    for (int delay = REJOIN_FIRST_S;; delay = delay * 2 < REJOIN_LAST_S ? delay * 2 : REJOIN_LAST_S) {
        seam.sleep_ms(delay * 1000LL);
        ++attempts;
        if (seam.attempt_apart(seam, target) != NOT_ASSOCIATED)
            return attempts;
    }
}
