/* SPDX-License-Identifier: ISC */
// The run as a picture: an SVG chart with one lane per thing that changes
// over time (boots, the WAN carrier, ppp0, the PPP daemons, the reset
// button, WlanTrack, the wireless client, the access point's channel, the
// signals to init), read back from the timeline's events, and the demo's
// flows marked as bands.
#pragma once

// Writes the chart of the timeline so far to path; 0, or -1 after a message.
int write_report(const char *path);
