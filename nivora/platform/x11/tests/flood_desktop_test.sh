#!/usr/bin/env bash
# The real program on a desktop flooded by another client: first a stacking list (and
# client list) of 65 536 windows that all exist, the front-most of them on the screen;
# then 64 monitors, most of them side by side. Frames must keep coming; the scan must
# look only at the front of the list and the program must build no more layers than
# its limit, saying once which monitors got none.
#   flood_desktop_test.sh PROGRAM HOSTILE_CLIENT ARTEFACT_DIR
# Runs its own virtual X server: the monitors it adds must reach no other test.
set -euo pipefail
program=$1
hostile=$2
out=$3
listed_windows=65536
scanned_windows=128  # the scan's cap on the front of the list
max_layers=16
skip_status=77
for tool in Xvfb xcompmgr xrandr xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: needs $tool"
    exit "$skip_status"
  fi
done

rm -rf "$out"
mkdir -p "$out"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }
wait_for_line() {  # FILE TEXT SECONDS
  for ((i = 0; i < $3 * 10; i++)); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# A server of its own, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$out/display" >/dev/null 2>&1 &
server=$!
compositor=""
cleanup() {
  [[ -n $compositor ]] && kill "$compositor" 2>/dev/null
  kill "$server" 2>/dev/null
  wait 2>/dev/null || true
}
trap cleanup EXIT
for ((i = 0; i < 100; i++)); do
  [[ -s $out/display ]] && break
  sleep 0.1
done
[[ -s $out/display ]] || { echo "skipped: Xvfb did not start"; exit "$skip_status"; }
export DISPLAY=":$(head -n 1 "$out/display")"
# Without a compositor the layers are unseen and the program draws nothing at all.
xcompmgr >/dev/null 2>&1 &
compositor=$!

# Starts the program in a home of its own; sets $app and $log.
start_program() {  # NAME
  local home=$out/home-$1
  mkdir -p "$home/.config/Nivora App" "$home/run"
  chmod 700 "$home/run"
  printf '{"effect":"dandelions"}\n' >"$home/.config/Nivora App/prefs.json"
  log="$home/.local/share/Nivora App/nivora.log"
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
    NIVORA_STATS=1 NIVORA_LOG="nivora_app=info,nivora_app::platform=debug" ASAN_OPTIONS=detect_leaks=0 \
    "$program" >"$out/$1.stdout" 2>"$out/$1.stderr" &
  app=$!
}
# Waits for two stats lines after the first layer: the last must count frames.
check_frames() {  # NAME
  local seen
  wait_for_line "$log" "camada " 60 || fail "$1: no layer within 60 s"
  for ((i = 0; i < 600; i++)); do
    seen=$(grep -cF "stats: " "$log" 2>/dev/null || true)
    ((seen >= 2)) && break
    sleep 0.1
  done
  local drawing
  drawing=$(grep -F "stats: " "$log" | tail -n 1 || true)
  if [[ $drawing =~ stats:\ ([0-9.]+)\ quadros ]] && awk -v f="${BASH_REMATCH[1]}" 'BEGIN { exit !(f > 0) }'; then
    pass "$1: frames keep coming (${drawing#*stats: })"
  else
    fail "$1: no frames in the last stats line: ${drawing:-none}"
  fi
}
stop_program() {  # NAME
  local status=0
  kill -TERM "$app" 2>/dev/null || true
  wait "$app" || status=$?
  if [[ $status == 0 ]]; then pass "$1: a termination request ends it with status 0"; else fail "$1: exit status $status"; fi
  if ! grep -qE "ERROR: AddressSanitizer|runtime error:" "$out/$1.stderr"; then pass "$1: no sanitizer report"
  else fail "$1: sanitizer report in $1.stderr"; fi
  cp "$log" "$out/$1.log" 2>/dev/null || true
}

# --- 65 536 windows in the stacking list. ---
"$hostile" stacking "$listed_windows" 600 >"$out/stacking.txt" 2>&1 &
flooder=$!
wait_for_line "$out/stacking.txt" "windows listed" 120 || fail "the hostile client did not list its windows"
start_program windows
check_frames windows
if grep -qF "mais de $scanned_windows janelas; só as da frente contam" "$log"; then
  pass "the scan looks at the front $scanned_windows entries of the list only"
else
  fail "the log does not say the list was cut to its front"
fi
stop_program windows
kill "$flooder" 2>/dev/null || true
wait "$flooder" 2>/dev/null || true

# --- 64 monitors: the output's own shrunk to one corner cell, 63 more beside it. ---
output=$(xrandr | awk '/ connected/ { print $1; exit }')
cells=()
if [[ -n $output ]] && xrandr --setmonitor flood-0 160/42x90/24+0+0 "$output" >/dev/null 2>&1; then
  cells+=(flood-0)
  for ((i = 1; i < 64; i++)); do
    xrandr --setmonitor "flood-$i" "160/42x90/24+$((160 * (i % 8)))+$((90 * (i / 8)))" none >/dev/null 2>&1 &&
      cells+=("flood-$i")
  done
fi
if ((${#cells[@]} < 64)); then
  fail "this X server took ${#cells[@]} of 64 monitors"
else
  start_program monitors
  check_frames monitors
  layers=$(grep -cE "INFO  nivora_app::app\] camada .* px, escala" "$log" || true)
  if ((layers == max_layers)); then pass "64 monitors get $max_layers layers"; else fail "64 monitors got $layers layers"; fi
  # Several monitor checks have run by now (two stats lines are 20 s).
  refusals=$(grep -cF "monitor(es) sem camada" "$log" || true)
  if ((refusals == 1)); then pass "one line names the monitors without a layer"
  else fail "$refusals lines name the monitors without a layer"; fi
  stop_program monitors
fi
for cell in "${cells[@]}"; do xrandr --delmonitor "$cell" >/dev/null 2>&1 || true; done

echo "artefacts: $out"
exit $((failures > 0))
