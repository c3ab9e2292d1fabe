# SPDX-License-Identifier: ISC
# The board console's commands, the same as the PC simulator's; sourced by
# the console shell (/etc/profile, through /etc/profile.d/board.sh).
. /usr/share/board/settings

help() {
  cat <<'TEXT'
status                          the board, the WAN connection and the daemons
ap [channel N|bssid MAC|off|on] the upstream access point
wan [down|up|redial]            pull or plug back the WAN cable; SIGUSR1 to wanwatch
pppd kill                       the PPP daemon dies (SIGKILL)
press [SECONDS]                 press the reset button (1 s: reboot)
hold [SECONDS]                  hold the reset button (6 s: factory restore)
arm [ID] SECONDS                run timer procedure ID (11, WlanTrack) every SECONDS in a child
stop [ID]                       stop timer procedure ID (11)
get NAME, set NAME=VALUE, show  read, set and commit, list the store
log [N]                         the last N syslog lines (20)
wait TEXT [SECONDS]             wait for a syslog line containing TEXT (60 s)
TEXT
}

status() {
  /usr/share/board/world status
  echo "WAN connection: $(ip -4 addr show ppp0 2>/dev/null | sed -n 's/.*inet \([^ ]*\).*/\1/p' | grep . || echo down)"
  for d in timerd wanwatch buttond pppd syslogd; do echo "$d: $(pidof $d || echo not running)"; done
  echo "clock: $(date)"
}

ap() { /usr/share/board/world ap "$@"; }

wan() {
  case ${1:-} in
    redial) kill -USR1 "$(pidof wanwatch)" ;;
    "") status | grep WAN ;;
    *) /usr/share/board/world wan "$@" ;;
  esac
}

pppd() {
  [ "${1:-}" = kill ] || { echo "usage: pppd kill" >&2; return 2; }
  kill -KILL $(pidof pppd)
}

press() { /usr/share/board/world press "${1:-1}"; }
hold() { /usr/share/board/world press "${1:-6}"; }

arm() {
  [ $# -ge 2 ] && id=$1 && shift || id=11
  timerctl "$id" --interval "$1" --fork --repeat
}

stop() { timerctl "${1:-11}" stop; }
get() { nvram get "$1"; }
# "set" is a special built-in of the shell, which a function cannot
# replace: the console's set is an alias.
alias set='nvram set'
show() { nvram show; }
log() { logread | tail -n "${1:-20}"; }

wait() {
  i=0
  until logread | grep -qF -- "$1"; do
    i=$((i + 1)); [ $i -lt "${2:-60}" ] || { echo "no \"$1\" in the syslog" >&2; return 1; }
    sleep 1
  done
}
