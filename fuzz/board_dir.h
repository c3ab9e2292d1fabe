/* SPDX-License-Identifier: ISC */
// The board directory of the scan harness: one it makes for itself at
// start-up instead of the build-time path.
#pragma once

extern char fuzz_board_dir[];
