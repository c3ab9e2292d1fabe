# SPDX-License-Identifier: ISC
# Build-time settings of the firmware: where its files live. The programs read
# no environment variable, so these paths are compiled in.
set(FW_CONFSTORE_FILE "/etc/confstore/nvram.img" CACHE STRING
    "Configuration store image; its lock and temporary file sit beside it")
set(FW_CONFSTORE_DEFAULTS "/etc/confstore/defaults.img" CACHE STRING
    "Read-only factory defaults image shipped with the firmware")
set(FW_CONFSTORE_CAPACITY "32768" CACHE STRING
    "Size of the store partition in bytes; a commit that does not fit fails")
set(FW_BOARD_DIR "/var/run/board" CACHE STRING
    "Directory of the simulated board files (wireless client, scan, button)")
set(FW_ACTION_LOCK "/var/run/fwaction.lock" CACHE STRING
    "Lock held by a long action (e.g. firmware upgrade) that vetoes button actions")
set(FW_NVRAM_STAGED "/var/run/nvram.staged" CACHE STRING
    "Changes staged by nvram -n until a commit; on a RAM file system, so a restart drops them")

# Where libfwcommon takes the wireless client, the access-point scan and the
# reset button from: "sim", the simulated board's files in FW_BOARD_DIR (host
# builds, tests, the router simulator), or "linux", the kernel's interfaces
# (nl80211 for Wi-Fi, the input subsystem for the button) as on the router.
set(FW_BOARD "sim" CACHE STRING "Board backend of libfwcommon: sim or linux")
set_property(CACHE FW_BOARD PROPERTY STRINGS sim linux)
if(NOT FW_BOARD MATCHES "^(sim|linux)$")
  message(FATAL_ERROR "FW_BOARD must be sim or linux, not '${FW_BOARD}'")
endif()
set(FW_WLAN_CLIENT_IF "wlan1" CACHE STRING
    "The wireless client's interface, which the linux board backend reads and scans with")
