/* SPDX-License-Identifier: ISC */
// What the stand-in plug-in and the end-to-end tests share.
#pragma once

constexpr char REDIAL_LOG[] = "/tmp/wan_redial.log";
constexpr char REDIAL_HOLD[] = "/tmp/wan_redial.hold";
// While it exists, loading the plug-in sends the loading process SIGUSR1: a
// re-dial request that comes in the middle of the watchdog's start-up.
constexpr char REDIAL_REQUEST_AT_LOAD[] = "/tmp/wan_redial.request_at_load";

// The entry that the watchdog's re-dial child reaches through start_service.
extern "C" __attribute__((visibility("default"))) void start_wan_redial(void);
