// What the stand-in plug-in and the end-to-end tests share.
#pragma once

constexpr char REDIAL_LOG[] = "/tmp/wan_redial.log";
constexpr char REDIAL_HOLD[] = "/tmp/wan_redial.hold";

// The entry that the watchdog's re-dial child reaches through start_service.
extern "C" __attribute__((visibility("default"))) void start_wan_redial(void);
