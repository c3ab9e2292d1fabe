# SPDX-License-Identifier: ISC
# The board console's commands, the same as the PC simulator's; sourced by
# the console shell (/etc/profile, through /etc/profile.d/world.sh). What
# each is called, takes, falls back to and says of itself is the table the
# simulator compiles in (commands.def, one CONSOLE_COMMAND line a command);
# the functions here act on the board's world. WORLD_SHARE is where the
# world's files are, the tree's for the tests.
: "${WORLD_SHARE:=/usr/share/world}"
. "$WORLD_SHARE/settings"

# The table's lines split at their double quotes: $1 holds the name and the
# consoles, $2 the synopsis, $4 the default, $6 the help.
help() {
  awk -F'"' '/^CONSOLE_COMMAND\([a-z]+, both,/ {
    name = substr($1, 17); sub(/,.*/, "", name)
    text = $6; sub(/%s/, $4, text)
    printf "  %-25s %s\n", name ($2 == "" ? "" : " " $2), text
  }' "$WORLD_SHARE/commands.def"
}

# The default of command $1.
_console_default() {
  awk -F'"' -v name="$1" 'index($1, "CONSOLE_COMMAND(" name ",") == 1 { print $4 }' "$WORLD_SHARE/commands.def"
}

status() {
  "$WORLD_SHARE/world" status
  echo "WAN connection: $(ip -4 addr show ppp0 2>/dev/null | sed -n 's/.*inet \([^ ]*\).*/\1/p' | grep . || echo down)"
  for d in timerd wanwatch buttond pppd syslogd; do echo "$d: $(pidof $d || echo not running)"; done
  echo "clock: $(date)"
}

ap() { "$WORLD_SHARE/world" ap "$@"; }

wan() {
  case ${1:-} in
    redial) kill -USR1 "$(pidof wanwatch)" ;;
    "") status | grep WAN ;;
    *) "$WORLD_SHARE/world" wan "$@" ;;
  esac
}

pppd() {
  [ "${1:-}" = kill ] || { echo "usage: pppd kill" >&2; return 2; }
  kill -KILL $(pidof pppd)
}

press() { "$WORLD_SHARE/world" press "${1:-$(_console_default press)}"; }
hold() { "$WORLD_SHARE/world" press "${1:-$(_console_default hold)}"; }

arm() {
  [ $# -ge 2 ] && id=$1 && shift || id=$(_console_default arm)
  timerctl "$id" --interval "$1" --fork --repeat
}

stop() { timerctl "${1:-$(_console_default stop)}" stop; }
get() { nvram get "$1"; }
# "set" is a special built-in of the shell, which a function cannot
# replace: the console's set is an alias.
alias set='nvram set'
show() { nvram show; }
log() { logread | tail -n "${1:-$(_console_default log)}"; }

wait() {
  i=0 limit=${2:-$(_console_default wait)}
  until logread | grep -qF -- "$1"; do
    i=$((i + 1)); [ $i -lt "$limit" ] || { echo "no \"$1\" in the syslog" >&2; return 1; }
    sleep 1
  done
}
