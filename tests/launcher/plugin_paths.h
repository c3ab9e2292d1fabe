/* SPDX-License-Identifier: ISC */
// Files shared by the test plug-in and the tests that load it; both live on
// the sandbox's private /tmp.
#pragma once

// One line per entry call: "entry|arg|pid|sigchld|sigusr1|text"; the two
// signal fields are the dispositions seen inside the entry: dfl, ign or fn.
// A line "<load>|0|pid|..." is written each time the plug-in is loaded.
constexpr char CALL_LOG_PATH[] = "/tmp/launcher-calls";

// The *_gated entries wait for this file before they record their call.
constexpr char GATE_PATH[] = "/tmp/launcher-gate";
