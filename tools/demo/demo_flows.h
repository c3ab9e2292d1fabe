/* SPDX-License-Identifier: ISC */
// The flows both demos play, and the steps of them a demo's own flows reuse.
#pragma once

#include "demo_ops.h"
#include "flows.h"

#include <stddef.h>
#include <functional>
#include <string>

// The operations the flows use from now on.
void demo_use(const demo_ops &ops);

// Waits until cond holds, within seconds (the step deadline when 0); fails
// the flow otherwise. False once the flow has failed.
bool step(const std::string &what, const std::function<bool()> &cond, double seconds = 0);

bool event_since(size_t from, const std::string &who, const std::string &text);

// Waits for the WAN connection; returns the PPP daemon that holds it.
std::string wan_steady();

// After PPP daemon old went away (any when ""), since the event from: a new
// one brings the connection back.
void redialled(size_t from, const std::string &old);

// Arms WlanTrack and waits until it has moved the client to the access
// point on channel, through the store and the init.
void track_to(int channel);

// The access point moves to channel; WlanTrack takes the client after it.
void follow_ap(int channel);

extern const flow FLOW_WLANTRACK;
extern const flow FLOW_WAN_CABLE;
extern const flow FLOW_PPPD_CRASH;
extern const flow FLOW_FORCED_REDIAL;
extern const flow FLOW_SHORT_PRESS;
extern const flow FLOW_LONG_PRESS;
extern const flow FLOW_AP_LATE;
