#!/usr/bin/env bash
# The program natively on a headless sway, used as a person would: its scene over the
# desktop, clicks through it to the windows below, its windows and usable areas from
# sway's IPC, a second output getting its own layer, the scene without the IPC (floor
# only, said once), and the compositor dying under it (a clean end with a clear
# message). One sway for the whole test. (sway 1.7 cannot remove a headless output:
# "output disable" leaves it active, so the removal is not played here.)
#   sway_run_test.sh PROGRAM ARTEFACT_DIR
# Skipped (77) where sway, foot or grim are not installed.
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/sway_session.sh"
sway_session_check
command -v compare >/dev/null || { echo "skipped: needs ImageMagick's compare"; exit 77; }

rm -rf "$out"
mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

sway_session_start "$out/session" 1280 720
trap sway_session_stop EXIT

# An effect whose snow settles on windows' tops, chosen for this run only.
config=$sway_home/.config/Nivora\ App
mkdir -p "$config"
printf '{"effect":"frost"}\n' > "$config/prefs.json"
[[ -n ${sway_run_as[*]} ]] && chown -R "$SWAY_SESSION_USER:" "$sway_home"
log="$sway_home/.local/share/Nivora App/nivora.log"

wait_for() {  # SECONDS COMMAND...: until COMMAND succeeds
  local seconds=$1
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
has_line() { grep -qF "$1" "$log" 2>/dev/null; }
count_lines() { grep -cF "$1" "$log" 2>/dev/null || true; }
tree() { sway_msg -t get_tree; }
window_shown() { tree | grep -q "\"app_id\": \"$1\""; }
focused_app() {
  tree | python3 -c '
import json, sys
def walk(node):
    if node.get("focused"): return node.get("app_id") or ""
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = walk(child)
        if found is not None: return found
print(walk(json.load(sys.stdin)) or "")'
}
pixels_differ() { [[ $(compare -metric AE "$1" "$2" null: 2>&1 || true) != 0 ]]; }
# GTK keeps its globals for the life of the process, so LeakSanitizer's report at the
# end lists GTK's blocks: it is printed, not counted; everything else ASan finds is.
sanitizer_clean() { ! grep -qE "ERROR: AddressSanitizer|runtime error:" "$1"; }

open_window() {  # APP_ID X Y W H
  sway_msg exec "foot --app-id=$1 sleep 600" >/dev/null
  wait_for 10 window_shown "$1" || { fail "the window $1 did not open"; return; }
  sway_msg "[app_id=$1] resize set $4 $5, move position $2 $3" >/dev/null
}

start_program() {  # NAME [env -u VARIABLE...]
  local name=$1
  shift
  sway_spawn "$@" ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS=exitcode=0 LP_NUM_THREADS="${LP_NUM_THREADS:-0}" \
    "$program" >"$out/$name.stdout" 2>"$out/$name.stderr"
  app=$sway_spawned
}

end_program() {  # NAME
  kill -TERM "$(sway_own_pid)" 2>/dev/null || true
  local status=0
  wait "$app" || status=$?
  if [[ $status == 0 ]]; then pass "$1: a termination request ends it with status 0"; else fail "$1: exit status $status"; fi
  sanitizer_clean "$out/$1.stderr" || fail "$1: the sanitizers reported (see $out/$1.stderr)"
}

# --- Two windows of another program, the later one focused. ---
open_window nivora-probe-a 160 320 420 260
open_window nivora-probe-b 720 220 380 260
sleep 0.5
sway_user grim - > "$out/desktop.png"

# --- The scene over them. ---
start_program program env
if wait_for 30 has_line "camada HEADLESS-1"; then pass "a layer on HEADLESS-1"; else fail "no layer on HEADLESS-1 within 30 s"; fi
has_line "sistema de janelas: Wayland" && pass "Wayland was chosen" || fail "the log does not say Wayland was chosen"
has_line "pela interface do sway" && pass "the windows come from sway's IPC" || fail "sway's IPC is not used"
sleep 4
sway_user grim - > "$out/scene.png"
if pixels_differ "$out/desktop.png" "$out/scene.png"; then pass "the scene shows over the desktop"; else fail "the screenshot shows no scene"; fi

# --- A click over window a reaches it through the layer. ---
[[ $(focused_app) == nivora-probe-b ]] || fail "window b is not focused before the click"
sway_msg seat - cursor set 370 450 >/dev/null
sway_msg seat - cursor press button1 >/dev/null
sway_msg seat - cursor release button1 >/dev/null
sleep 0.3
if [[ $(focused_app) == nivora-probe-a ]]; then pass "a click through the layer focuses the window below"
else fail "the click did not reach the window below (focused: $(focused_app))"; fi

# --- Moving a window moves what settles on it. ---
sway_msg "[app_id=nivora-probe-a] move position 160 120" >/dev/null
sleep 4
sway_user grim - > "$out/scene-moved.png"

# --- A second output gets its own layer. ---
sway_msg create_output >/dev/null
sway_msg output HEADLESS-2 resolution 800x600 position 1280 0 >/dev/null
if wait_for 20 has_line "camada HEADLESS-2"; then pass "the new output HEADLESS-2 gets a layer"; else fail "no layer on HEADLESS-2"; fi
sleep 3
sway_user grim -o HEADLESS-2 - > "$out/second-output.png" || fail "no screenshot of HEADLESS-2"
kill -0 "$app" 2>/dev/null && pass "the program is up after the outputs changed" || fail "the program ended"
end_program program

# --- Without sway's IPC: the floor and the edges only, said once. ---
mv "$log" "$out/nivora-with-ipc.log"
start_program no-ipc env -u SWAYSOCK
wait_for 30 has_line "camada HEADLESS-1" || fail "no layer without the IPC"
sleep 4
sway_user grim - > "$out/scene-no-ipc.png"
if [[ $(count_lines "sem janelas dos outros programas") == 1 ]]; then pass "without the IPC it says once why there are no windows"
else fail "the log does not say once why there are no windows"; fi

# --- The compositor dies under it: a clean end that says why. ---
sway_session_stop
status=0
wait_for 10 bash -c "! kill -0 $app 2>/dev/null" || { fail "the program outlived its compositor"; kill -KILL "$app"; }
wait "$app" || status=$?
if [[ $status == 0 ]] && has_line "a ligação ao compositor Wayland perdeu-se"; then
  pass "losing the compositor ends it with status 0 and says so"
else
  fail "after losing the compositor: status $status, $(grep -F "Wayland" "$log" | tail -n 1)"
fi
sanitizer_clean "$out/no-ipc.stderr" || fail "no-ipc: the sanitizers reported (see $out/no-ipc.stderr)"
cp "$log" "$out/nivora-no-ipc.log" 2>/dev/null || true

echo "screenshots: $out/*.png; logs: $out/nivora-*.log"
if (( failures > 0 )); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
