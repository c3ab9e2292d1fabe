/* SPDX-License-Identifier: ISC */
// The wireless client's rejoiner: the process that a join which did not
// associate leaves behind, asking again with the join rule's back-off
// (join_rule.h) until the client has associated, then ending. It has a
// session of its own, so that the init's end of the change (which kills
// the change's process group) leaves it, holds no descriptor of its
// parent's and no directory, so that /data can be unmounted at the reboot,
// and ends on SIGTERM. It is found by its process name, never by a pid
// that may since be another process's.
#pragma once

#include "wlan_ask.h"

// The rejoiner's process name.
constexpr char REJOINER_NAME[] = "wlan_rejoin";

// Ends every rejoiner an earlier join left, and waits until none runs.
void rejoiner_end();

// Leaves a rejoiner for target; its pid, or -1 with errno set.
int rejoiner_start(const wlan_target &target);
