/* SPDX-License-Identifier: ISC */
// The library is built with hidden visibility; only the calls declared in
// the public header are given default visibility (the version script then
// keeps everything else local as well).
#pragma once

#pragma GCC visibility push(default)
#include <fwsys/fwcommon.h>
#pragma GCC visibility pop
