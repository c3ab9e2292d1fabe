#!/bin/sh
# SPDX-License-Identifier: ISC
# The board's bring-up in the init's sandbox test: process 1 waits for it.
echo "bring-up hook: ran as $$"
