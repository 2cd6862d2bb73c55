#!/usr/bin/env bash
# The program beside other programs that turn its tray and its second-start socket
# against it, with no session bus (no StatusNotifierItem host), so that its icon goes to
# the XEmbed tray:
#   - a system tray that sizes the icon to 1025 pixels and tells it to draw itself again
#     250 times a second;
#   - a system tray that destroys the icon with its panel at every dock and starts anew;
#   - junk of every kind on the second-start socket.
# Through each the program keeps drawing (new frame statistics keep coming) and what the
# other program can make grow stays bounded (log lines, open descriptors); after the
# junk, a real second start still opens the menu.
#   hostile_tray_test.sh PROGRAM HOSTILE_CLIENT ARTEFACT_DIR KEEP_LOADED_LIB
# Runs on the current display (scripts/on-virtual-desktop.sh gives one).
set -euo pipefail
program=$1
hostile=$2
out=$3
keep_loaded=$4
suppressions=$(cd "$(dirname "$0")" && pwd)/toolkit-leaks.supp
skip_status=77
if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1 || ! command -v xdotool >/dev/null ||
  ! command -v xcompmgr >/dev/null; then
  echo "skipped: needs an X display, xdotool and xcompmgr"
  exit "$skip_status"
fi
source "$(dirname "$0")/program_home.sh"
socket=$home/run/nivora-app.socket
app=""
# The program draws only with a compositor (one already running keeps the screen).
xcompmgr >/dev/null 2>&1 &
compositor=$!
trap '[[ -n $app ]] && kill "$app" 2>/dev/null; kill "$compositor" 2>/dev/null; true' EXIT

# Frame statistics every 10 s while frames come: a phase of this length sees a few.
resize_seconds=30
churn_seconds=15
junk_seconds=15
# Docking lines a tray that docks the icon again and again may cost in a phase.
max_docking_lines=10
# Lines other than frame statistics junk on the socket may cost in a phase.
max_junk_lines=4
# Descriptors the program may gain while junk (some with descriptors in it) arrives.
max_new_descriptors=2

# No session bus: no StatusNotifierItem host can exist. The program replaces the shell,
# so that a background run's $! is the program itself. KEEP_LOADED_LIB keeps Mesa's
# driver mapped until the leak report (see it), behind the sanitizer's runtime.
# (awk reads all of ldd's output: leaving early would fail the pipe now and then.)
sanitizer_runtime=$(ldd "$program" | awk '/libasan\.so/ && !found { print $3; found = 1 }')
preload="${sanitizer_runtime:+$sanitizer_runtime:}$keep_loaded"
start_program() {
  exec env -u DBUS_SESSION_BUS_ADDRESS NIVORA_STATS=1 LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
    LD_PRELOAD="$preload" \
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
    "$program"
}
count() { grep -cF "$1" "$log" 2>/dev/null || true; }
layer_up() { grep -qF "camada " "$log" 2>/dev/null; }
docked() { grep -qF "ícone na bandeja do sistema (XEmbed)" "$log" 2>/dev/null; }
descriptors() { ls "/proc/$app/fd" | wc -l; }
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
# Runs the hostile client in MODE for its time and checks that frames kept coming.
phase() {  # NAME SECONDS MODE [ARGS...]
  local name=$1 seconds=$2
  shift 2
  local stats_before
  stats_before=$(count "stats: ")
  "$hostile" "$@" >"$out/$name.log" 2>&1 || fail "the hostile client ($name) failed: $(cat "$out/$name.log")"
  kill -0 "$app" 2>/dev/null || fail "the program ended during $name"
  local new_stats=$(($(count "stats: ") - stats_before))
  # One window may stretch where the phase begins.
  local expected=$((seconds / 10 - 1 > 1 ? seconds / 10 - 1 : 1))
  [[ $new_stats -ge $expected ]] ||
    fail "$name: $new_stats frame statistics in ${seconds} s: the frames stopped"
  echo "ok: $name: $new_stats frame statistics in ${seconds} s ($(tail -n 1 "$out/$name.log"))"
}

(start_program >"$out/program.stdout" 2>"$out/program.stderr") &
app=$!
until_true 60 layer_up || fail "no layer within 60 s"

# --- A tray that sizes the icon beyond any picture and exposes it without end. ---
phase tray-resize "$resize_seconds" tray-resize "$resize_seconds"
docked || fail "the icon never docked in the resizing tray"
grep -qF "docked" "$out/tray-resize.log" || fail "the resizing tray got no icon"

# --- A tray that destroys the icon with its panel at every dock. ---
docking_before=$(count "(XEmbed)")
phase tray-churn "$churn_seconds" tray-churn "$churn_seconds"
docks=$(sed -nE 's/^tray-churn: ([0-9]+) docks$/\1/p' "$out/tray-churn.log")
[[ ${docks:-0} -ge 20 ]] || fail "the churning tray docked the icon only ${docks:-0} times"
docking_lines=$(($(count "(XEmbed)") - docking_before))
[[ $docking_lines -le $max_docking_lines ]] || fail "$docking_lines docking lines for $docks docks"
echo "ok: $docks docks cost $docking_lines log lines"

# --- Junk on the second-start socket. ---
descriptors_before=$(descriptors)
lines_before=$(($(wc -l <"$log") - $(count "stats: ")))
phase socket-junk "$junk_seconds" socket-junk "$socket" "$junk_seconds"
grep -qE "socket-junk: [1-9][0-9]* datagrams taken" "$out/socket-junk.log" || fail "no junk reached the socket"
junk_lines=$(($(wc -l <"$log") - $(count "stats: ") - lines_before))
[[ $junk_lines -le $max_junk_lines ]] || fail "the junk cost $junk_lines log lines"
descriptors_after=$(descriptors)
[[ $descriptors_after -le $((descriptors_before + max_new_descriptors)) ]] ||
  fail "open descriptors grew from $descriptors_before to $descriptors_after"
echo "ok: the junk cost $junk_lines log lines; descriptors $descriptors_before, then $descriptors_after"

xdotool mousemove 700 450
second=0
timeout 20 bash -c "$(declare -f start_program); home='$home' program='$program' suppressions='$suppressions' \
  preload='$preload' start_program" \
  >"$out/second.stdout" 2>"$out/second.stderr" || second=$?
[[ $second -eq 0 ]] || fail "the second start ended with status $second"
until_true 30 menu_open_at 700 450 || fail "a second start after the junk did not open the menu"
xdotool key Escape
echo "ok: a second start after the junk opens the menu"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=""
[[ $status -eq 0 ]] || fail "the program ended with status $status"
if grep -qE "AddressSanitizer|LeakSanitizer|runtime error:" "$out/program.stderr" "$out/second.stderr"; then
  fail "sanitizer report"
fi
echo "ok: the program ends with 0"
