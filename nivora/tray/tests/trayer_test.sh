#!/usr/bin/env bash
# The program next to a real XEmbed system tray (trayer) and no StatusNotifierItem host
# (no session bus): its icon docks in the tray, a click on it opens the menu there,
# and when the tray quits and starts again the icon docks again. Screenshots of the tray
# and the open menu are kept for a look.
#   trayer_test.sh PROGRAM ARTEFACT_DIR
# Runs on the current display (scripts/on-virtual-desktop.sh gives one).
set -euo pipefail
program=$1
out=$2
suppressions=$(cd "$(dirname "$0")" && pwd)/toolkit-leaks.supp
skip_status=77
if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1 || ! command -v xdotool >/dev/null ||
  ! command -v trayer >/dev/null; then
  echo "skipped: needs an X display, xdotool and trayer"
  exit "$skip_status"
fi
source "$(dirname "$0")/program_home.sh"
app=""
tray=""
trap '[[ -n $app ]] && kill "$app" 2>/dev/null; [[ -n $tray ]] && kill "$tray" 2>/dev/null; true' EXIT
start_tray() {
  # A dark panel at the top right, 32 pixels high: the icon is drawn over its colour.
  trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel --height 32 \
    --transparent true --alpha 0 --tint 0x303040 --SetPartialStrut false >"$out/trayer.log" 2>&1 &
  tray=$!
}
# The icon window: a child of the tray with our class, viewable.
icon_window() {
  local id
  id=$(xwininfo -root -tree | awk '/"nivora-app" "Nivora App"/ {print $1; exit}')
  [[ -n $id ]] && xwininfo -id "$id" | grep -q "Map State: IsViewable" && echo "$id"
}
docked() { [[ -n $(icon_window) ]]; }
undocked() { [[ -z $(icon_window) ]]; }
docked_lines() { grep -c "ícone na bandeja do sistema (XEmbed)" "$log" 2>/dev/null || true; }
docked_twice() { [[ $(docked_lines) -ge 2 ]]; }
# A menu: a viewable top-level window larger than the tray's height appeared.
menu_open() {
  xwininfo -root -children | awk '/^ +0x/ {print $1}' | while read -r id; do
    xwininfo -id "$id" | grep -q "Map State: IsViewable" || continue
    local height
    height=$(xwininfo -id "$id" | awk '/Height:/ {print $2}')
    [[ $height -gt 100 ]] && xprop -id "$id" WM_CLASS 2>/dev/null | grep -q nivora && echo "$id" && break
  done | grep -q .
}

start_tray
# No session bus: no StatusNotifierItem host can exist.
env -u DBUS_SESSION_BUS_ADDRESS LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" HOME="$home" \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
  "$program" >"$out/program.stdout" 2>"$out/program.stderr" &
app=$!
until_true 30 docked || fail "the icon did not dock in trayer within 30 s"
sleep 1  # the tray settles its size
icon=$(icon_window)
read -r x y w h < <(xwininfo -id "$icon" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
import -window root "$out/desktop.png" 2>/dev/null || true
import -window root -crop "${w}x${h}+${x}+${y}" "$out/icon.png" 2>/dev/null || true
echo "ok: icon docked in trayer at ${x},${y}, ${w}x${h}"

xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
until_true 30 menu_open || fail "a click on the icon opened no menu"
import -window root "$out/menu.png" 2>/dev/null || true
xdotool key Escape
echo "ok: a click on the icon opens the menu"

kill "$tray"
wait "$tray" 2>/dev/null || true
tray=""
until_true 10 undocked || fail "the icon stayed after the tray quit"
start_tray
until_true 30 docked_twice || fail "the icon did not dock again in the restarted tray"
until_true 10 docked || fail "the docked icon is not shown"
echo "ok: the icon docks again when the tray restarts"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=""
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "ok: the program ends with 0"
