# SPDX-License-Identifier: ISC
# The air and the button of the emulated board, on the real kernel. The
# upstream access point is hostapd on the first mac80211_hwsim radio
# ($AIR_IF), which sits in the world's network namespace: an open network
# with the SSID, channel and address that the world sets, restarted at
# every change. The router's wireless client is the other radio, the
# firmware's, in the router's namespace. The reset button is a KEY_RESTART
# input device made through uinput: uinput-button holds it down while
# pressed. Sourced by world and by the contract test, in the router's
# namespaces or inside the world's; state between calls lives in $WORLD.

AIR_IF=wlan0
UINPUT_BUTTON=/usr/libexec/world/uinput-button

# Waits up to ten seconds for the shell condition $1 (in whole seconds
# where sleep takes no fractions).
air_wait() {
  i=0
  until eval "$1"; do
    i=$((i + 1)); [ $i -lt 100 ] || return 1
    sleep 0.1 2>/dev/null || { sleep 1; i=$((i + 9)); }
  done
}

# Runs a function of world or air.sh inside the world's namespaces, where
# its radio, its end of the WAN cable and its processes are: at once when
# this shell runs there already ("world inside").
world_do() {
  if [ -n "${WORLD_INSIDE:-}" ]; then
    "$@"
  else
    nsenter -t "$(cat "$WORLD/pid")" -n -m -p /usr/share/world/world inside "$@"
  fi
}

air_stop() {
  pid=$(cat "$WORLD/hostapd.pid" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null
  air_wait '! kill -0 "$pid" 2>/dev/null' || { echo "world: hostapd $pid does not stop" >&2; return 1; }
  rm -f "$WORLD/hostapd.pid"
}

# Puts the access point on the air as $WORLD says, or takes it off.
air_write() { world_do air_apply; }

air_apply() {
  air_stop || return 1
  [ "$(cat "$WORLD/ap_power")" = on ] || return 0
  ch=$(cat "$WORLD/ap_channel")
  mode=g
  [ "$ch" -gt 14 ] && mode=a
  ip link set "$AIR_IF" down
  ip link set "$AIR_IF" address "$(cat "$WORLD/ap_bssid")" || return 1
  # The SSID in hex: any bytes, no quoting.
  cat > "$WORLD/hostapd.conf" <<CONF
interface=$AIR_IF
driver=nl80211
ssid2=$(hexdump -v -e '1/1 "%02x"' "$WORLD/ap_ssid")
hw_mode=$mode
channel=$ch
CONF
  # In the foreground (its own daemon mode does not outlive the world
  # script), as a child of world-init once the script has ended.
  hostapd "$WORLD/hostapd.conf" > "$WORLD/hostapd.log" 2>&1 &
  echo $! > "$WORLD/hostapd.pid"
  # An upstream access point is on the air before anyone looks for it: the
  # firmware joins at boot the moment the world is up. Beaconing shows as
  # the interface's SSID.
  air_wait 'iw dev "$AIR_IF" info 2>/dev/null | grep -q "^[[:space:]]*ssid "' ||
    echo "world: the access point is not on the air yet" >&2
}

ap_name() { printf '"%s" %s' "$(cat "$WORLD/ap_ssid")" "$(cat "$WORLD/ap_bssid")"; }

# The access point comes up with the board, or, with world_ap=off on the
# kernel's command line (a power cut that it shared and from which it comes
# back late), stays off until "ap on".
air_start() {
  printf '%s' "$AP_SSID" > "$WORLD/ap_ssid"
  echo "$AP_CHANNEL" > "$WORLD/ap_channel"
  echo "$AP_BSSID" > "$WORLD/ap_bssid"
  power=on
  grep -qw world_ap=off /proc/cmdline && power=off
  echo $power > "$WORLD/ap_power"
  button_start
  air_write && echo "world: access point $(ap_name) on channel $AP_CHANNEL, $power the air"
}

air_channel() { echo "$1" > "$WORLD/ap_channel"; air_write && echo "world: access point $(ap_name) moves to channel $1"; }
air_bssid() { echo "$1" > "$WORLD/ap_bssid"; air_write && echo "world: access point $(ap_name) now $1"; }
air_power() { echo "$1" > "$WORLD/ap_power"; air_write && echo "world: access point $(ap_name) $1 the air"; }

# air_set BSSID CHANNEL SSID: all at once, one restart.
air_set() {
  echo "$1" > "$WORLD/ap_bssid"
  echo "$2" > "$WORLD/ap_channel"
  printf '%s' "$3" > "$WORLD/ap_ssid"
  echo on > "$WORLD/ap_power"
  air_write && echo "world: access point $(ap_name) on channel $2"
}

air_status() {
  echo "access point $(ap_name) channel $(cat "$WORLD/ap_channel") $(cat "$WORLD/ap_power")"
  echo "wireless client (wlan1): $(iw dev wlan1 link 2>&1 | head -n 1)"
}

button_start() {
  "$UINPUT_BUTTON" "$WORLD/button" </dev/null >/dev/console 2>&1 &
  echo $! > "$WORLD/button.pid"
  air_wait '[ -p "$WORLD/button" ]' || echo "world: no reset button" >&2
}

button_press() {
  echo "world: reset button pressed for $1 s"
  echo press > "$WORLD/button"
  sleep "$1"
  echo release > "$WORLD/button"
  echo "world: reset button released"
}
