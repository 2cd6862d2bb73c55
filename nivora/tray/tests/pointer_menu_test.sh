#!/usr/bin/env bash
# The program's own menu on a desktop without any tray host: Ctrl+Alt+Super+K opens it
# at the pointer; arrow keys and Enter pick an entry (prefs.json changes); a second start
# of the program opens it too and ends with 0; a click on an entry runs its command (Quit
# ends the program with status 0). The last opening holds the keys down for a while
# first, as a person does, so the menu must wait for them.
#   pointer_menu_test.sh PROGRAM ARTEFACT_DIR
# Runs on the current display (scripts/on-virtual-desktop.sh gives one).
set -euo pipefail
program=$1
out=$2
suppressions=$(cd "$(dirname "$0")" && pwd)/toolkit-leaks.supp
skip_status=77
if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1 || ! command -v xdotool >/dev/null; then
  echo "skipped: needs an X display and xdotool"
  exit "$skip_status"
fi
source "$(dirname "$0")/program_home.sh"
prefs="$home/.config/Nivora App/prefs.json"
app=""
trap '[[ -n $app ]] && kill "$app" 2>/dev/null; true' EXIT
# "W H" of a mapped top-level window (not the one-pixel anchor) whose corner is at X,Y.
window_at() {
  local id size
  xwininfo -root -children | grep -E " [0-9]+x[0-9]+\+$1\+$2 " | while read -r id _; do
    xwininfo -id "$id" | grep -q "Map State: IsViewable" || continue
    size=$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    [[ $size != "1 1" ]] && echo "$size" && break
  done
}
menu_open_at() { [[ -n $(window_at "$1" "$2") ]]; }
menu_closed_at() { [[ -z $(window_at "$1" "$2") ]]; }
paused() { grep -q '"paused": true' "$prefs" 2>/dev/null; }
layer_up() { grep -qF "camada " "$log" 2>/dev/null; }

# No session bus: no tray host can exist, the shortcut is the only way in.
start_program() {
  env -u DBUS_SESSION_BUS_ADDRESS LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_RUNTIME_DIR="$home/run" "$program"
}
start_program >"$out/program.stdout" 2>"$out/program.stderr" &
app=$!
until_true 30 layer_up || fail "no layer within 30 s"

# Keyboard: the first entry is selected; four steps down (past the disabled and the
# separators) is Pause.
xdotool mousemove 600 400
xdotool key ctrl+alt+super+k
# The first opening starts GTK, which takes a while under the sanitizers.
until_true 30 menu_open_at 600 400 || fail "the shortcut opened no menu at the pointer"
import -window root "$out/menu.png" 2>/dev/null || true
xdotool key Down Down Down Down Return
until_true 10 paused || fail "Pause chosen with the keyboard did not reach prefs.json"
until_true 10 menu_closed_at 600 400 || fail "the menu stayed open after the choice"
echo "ok: shortcut opens the menu at the pointer; keyboard choice saved"

xdotool mousemove 900 500
second=0
timeout 20 bash -c "$(declare -f start_program); home='$home' program='$program' suppressions='$suppressions' start_program" \
  >"$out/second.stdout" 2>"$out/second.stderr" || second=$?
[[ $second -eq 0 ]] || fail "the second start ended with status $second"
until_true 10 menu_open_at 900 500 || fail "a second start did not open the running program's menu"
kill -0 "$app" || fail "the running program ended after a second start"
xdotool key Escape
until_true 10 menu_closed_at 900 500 || fail "Escape did not close the menu"
echo "ok: a second start opens the running program's menu and ends with 0"

# Pointer: the keys held for a second, then a click on the last entry (Quit).
xdotool mousemove 300 200
xdotool keydown ctrl+alt+super+k
sleep 1
xdotool keyup k super alt ctrl
until_true 10 menu_open_at 300 200 || fail "the menu did not open once the keys were released"
read -r width height < <(window_at 300 200)
xdotool mousemove $((300 + width / 2)) $((200 + height - 12)) click 1
status=0
until_true 20 bash -c "! kill -0 $app 2>/dev/null" || fail "Quit clicked in the menu did not end the program"
wait "$app" || status=$?
app=""
[[ $status -eq 0 ]] || fail "the program ended with status $status after Quit"
if grep -qE "AddressSanitizer|LeakSanitizer|runtime error:" "$out/program.stderr" "$out/second.stderr"; then
  fail "sanitizer report"
fi
echo "ok: a click on Quit ended the program with status 0"
