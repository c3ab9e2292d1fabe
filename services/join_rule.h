/* SPDX-License-Identifier: ISC */
// When the wireless client is asked to join, and for how long: the first
// tries, bounded well within the init's deadline for a change, and after
// them, in the background, asking again with a back-off until the client
// has associated. The clock, the sleeps, the association and the ask are
// the seam's, so that a test can drive the rule with a clock of its own.
#pragma once

#include "wlan_ask.h"

constexpr int JOIN_TRIES = 4;
constexpr int JOIN_POLL_MS = 200;
// The background asks: the first one this many seconds after the tries,
// each next one twice as long after, never more than REJOIN_LAST_S.
constexpr int REJOIN_FIRST_S = 5;
constexpr int REJOIN_LAST_S = 300;

enum join_outcome { JOINED, NOT_ASSOCIATED, JOIN_REFUSED };

struct join_seam {
    long long (*now_ms)(); // a monotonic clock
    void (*sleep_ms)(long long ms);
    bool (*associated)();
    wlan_ask_result (*ask)(const wlan_target &target);
    int associate_ms; // WLAN_ASSOCIATE_MS, the backend's
    // rejoin_attempt in a process of its own (whatever it allocates ends
    // with it), or here; NOT_ASSOCIATED when it cannot be made.
    join_outcome (*attempt_apart)(const join_seam &seam, const wlan_target &target);
};

// Whether the client is associated within ms of now, the queries' own time
// counted; asked at least once.
bool associated_within(const join_seam &seam, long long ms);

// One ask, then the wait for the association.
join_outcome join_attempt(const join_seam &seam, const wlan_target &target);

// The change's tries: JOIN_TRIES attempts, until one associates.
join_outcome join_tries(const join_seam &seam, const wlan_target &target);

// A background attempt: none is needed once the client has associated.
join_outcome rejoin_attempt(const join_seam &seam, const wlan_target &target);

// Attempts apart with the back-off until one associates (or the values
// are refused); returns the number of attempts made.
int rejoin(const join_seam &seam, const wlan_target &target);
