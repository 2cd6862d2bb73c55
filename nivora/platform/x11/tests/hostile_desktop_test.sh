#!/usr/bin/env bash
# The real program beside a hostile neighbour on a desktop with a compositor: windows
# that close while the program looks at them, properties of every wrong shape, garbage
# desktop settings and a monitor no GPU can fill. The program must stay up, keep
# drawing and end cleanly; then it loses its X server and must end the way Quit does.
# Then, on a private system bus, logind leaves questions unanswered while another
# client floods the program's bus connection: the lock must still be followed and the
# frames keep coming.
#   hostile_desktop_test.sh PROGRAM HOSTILE_CLIENT ARTEFACT_DIR KEEP_LOADED_LIB PLANTED_LEAK_LIB FAKE_LOGIND
# Runs on the current display (scripts/on-virtual-desktop.sh gives one).
set -euo pipefail
program=$1
hostile=$2
out=$3
keep_loaded=$4
planted_leak=$5
fake_logind=$6
run_seconds=24
skip_status=77
if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1 || ! command -v Xvfb >/dev/null; then
  echo "skipped: needs an X display and Xvfb"
  exit "$skip_status"
fi

rm -rf "$out"
mkdir -p "$out"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }

# A home of this run only, with an effect that moves.
fresh_home() {
  local home=$1
  rm -rf "$home"
  mkdir -p "$home/.config/Nivora App" "$home/run"
  chmod 700 "$home/run"
  printf '{"effect":"dandelions"}\n' > "$home/.config/Nivora App/prefs.json"
}
# Replaces the shell, so that a background run's $! is the program itself. Leaks are
# checked at every exit, and every leak fails. Two things keep that honest: the
# suppressions file sets aside the one block libdbus loses itself when it cannot
# autolaunch a session bus, and the preloaded KEEP_LOADED_LIB keeps libraries mapped
# until exit (Mesa unloads its driver before the report, which would make the blocks the
# driver still holds look leaked). A sanitizer's runtime must stay the first library of
# the process, so it is preloaded ahead of it. The exit status then says only how the
# program ended.
leak_suppressions=$(cd "$(dirname "$0")" && pwd)/libdbus-leaks.supp
sanitizer_runtime=$(ldd "$program" | awk '/libasan\.so/ && !found { print $3; found = 1 }')
preload="${sanitizer_runtime:+$sanitizer_runtime:}$keep_loaded"
with_home() {
  local home=$1
  shift
  exec env HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run \
    NIVORA_STATS=1 LSAN_OPTIONS="suppressions=$leak_suppressions:print_suppressions=0:exitcode=0" \
    LD_PRELOAD="$preload${extra_preload:+:$extra_preload}" "$@"
}
log_of() { echo "$1/.local/share/Nivora App/nivora.log"; }
wait_for_line() {  # FILE TEXT SECONDS
  for ((i = 0; i < $3 * 10; i++)); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
no_sanitizer_report() {
  ! grep -qE "ERROR: AddressSanitizer|runtime error:" "$1"
}
leak_report_clean() {
  ! grep -qE "^(Direct|Indirect) leak" "$1"
}

# --- A hostile desktop. ---
home=$out/home
fresh_home "$home"
compositor=""
if command -v xcompmgr >/dev/null; then
  xcompmgr >/dev/null 2>&1 &
  compositor=$!
fi
(with_home "$home" "$program" >"$out/program.stdout" 2>"$out/program.stderr") &
app=$!
wait_for_line "$(log_of "$home")" "camada " 30 || fail "no layer within 30 s"

"$hostile" race "$run_seconds" >"$out/race.log" 2>&1 &
racer=$!
"$hostile" properties "$run_seconds" >"$out/properties.log" 2>&1 &
garbage=$!
monitor_added=0
if xrandr --setmonitor hostile-huge 32767/1000x32767/1000+0+0 none >/dev/null 2>&1; then monitor_added=1; fi
sleep $((run_seconds / 2))
import -window root "$out/hostile-1.png" 2>/dev/null || true
sleep $((run_seconds / 2))
import -window root "$out/hostile-2.png" 2>/dev/null || true
wait "$racer" "$garbage" || true
[[ $monitor_added == 1 ]] && xrandr --delmonitor hostile-huge >/dev/null 2>&1
sleep 1

if kill -0 "$app" 2>/dev/null; then pass "the program is up after ${run_seconds} s of a hostile desktop"
else fail "the program ended during the hostile run"; fi
log=$(log_of "$home")
drawing=$(grep -F "stats: " "$log" | tail -n 1 || true)
if [[ $drawing =~ stats:\ ([0-9.]+)\ quadros ]] && awk -v f="${BASH_REMATCH[1]}" 'BEGIN { exit !(f > 0) }'; then
  pass "it keeps drawing (${drawing#*stats: })"
else
  fail "no frames in the last stats line: ${drawing:-none}"
fi
if [[ -f $out/hostile-1.png && -f $out/hostile-2.png ]] &&
   [[ $(compare -metric AE "$out/hostile-1.png" "$out/hostile-2.png" null: 2>&1 || true) != 0 ]]; then
  pass "the screen changes between two screenshots"
fi
kill -TERM "$app" 2>/dev/null || true
status=0
wait "$app" || status=$?
if [[ $status == 0 ]]; then pass "a termination request ends it with status 0"; else fail "exit status $status"; fi
if no_sanitizer_report "$out/program.stderr"; then pass "no sanitizer report"; else fail "sanitizer report in program.stderr"; fi
if leak_report_clean "$out/program.stderr"; then pass "no leak at exit"; else fail "leaks reported in program.stderr"; fi
[[ -n $compositor ]] && kill "$compositor" 2>/dev/null
cp "$log" "$out/hostile.log" 2>/dev/null || true

# --- The leak check still sees a real leak. ---
home=$out/home-planted
fresh_home "$home"
(extra_preload=$planted_leak with_home "$home" "$program" >"$out/planted.stdout" 2>"$out/planted.stderr") &
app=$!
wait_for_line "$(log_of "$home")" "camada " 30 || fail "no layer in the run with a planted leak"
kill -TERM "$app" 2>/dev/null || true
wait "$app" || true
if ! leak_report_clean "$out/planted.stderr" && grep -q "^Direct leak of 48 byte" "$out/planted.stderr"; then
  pass "a planted leak fails the leak check"
else
  fail "the leak check missed a planted leak (planted.stderr)"
fi

# --- The X server goes away under it. ---
display=":$((200 + RANDOM % 300))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
for ((i = 0; i < 50; i++)); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
home=$out/home-lost
fresh_home "$home"
(export DISPLAY=$display; with_home "$home" "$program" >"$out/lost.stdout" 2>"$out/lost.stderr") &
app=$!
wait_for_line "$(log_of "$home")" "camada " 30 || fail "no layer on the second server"
sleep 2
kill -KILL "$server"
wait "$server" 2>/dev/null || true
ended=0
for ((i = 0; i < 100; i++)); do
  if ! kill -0 "$app" 2>/dev/null; then ended=1; break; fi
  sleep 0.1
done
if [[ $ended == 1 ]]; then
  status=0
  wait "$app" || status=$?
  if [[ $status == 0 ]]; then pass "losing the X server ends it with status 0"; else fail "status $status after losing the X server"; fi
else
  fail "still running 10 s after the X server went away"
  kill -KILL "$app" 2>/dev/null || true
fi
log=$(log_of "$home")
if grep -qF "a ligação ao servidor X perdeu-se" "$log"; then pass "the log says the server was lost"
else fail "the log lacks the lost server"; fi
if ! grep -qF "X connection to" "$out/lost.stderr"; then pass "not Xlib's own exit"; else fail "Xlib's default handler ran"; fi
if no_sanitizer_report "$out/lost.stderr"; then pass "no sanitizer report"; else fail "sanitizer report in lost.stderr"; fi
if leak_report_clean "$out/lost.stderr"; then pass "no leak at exit"; else fail "leaks reported in lost.stderr"; fi
cp "$log" "$out/lost.log" 2>/dev/null || true

# --- A logind that stalls, and a flood of unicast signals to the program's bus connection. ---
# Far more than a socket and the bus's queues hold.
flood_bytes=$((64 << 20))
stats_lines() { grep -cF "stats: " "$1" 2>/dev/null || true; }
bus_address="unix:path=$out/system_bus"
dbus-daemon --session --nofork --nopidfile "--address=$bus_address" --print-address=1 >"$out/bus.address" 2>&1 &
bus=$!
if wait_for_line "$out/bus.address" "$bus_address" 10; then
  export DBUS_SYSTEM_BUS_ADDRESS=$bus_address
  "$fake_logind" flood "$flood_bytes" >"$out/logind.stdout" 2>"$out/logind.stderr" &
  logind=$!
  wait_for_line "$out/logind.stdout" ready 10 || fail "the stand-in logind did not start"
  compositor=""
  if command -v xcompmgr >/dev/null; then
    xcompmgr >/dev/null 2>&1 &
    compositor=$!
  fi
  home=$out/home-lock
  fresh_home "$home"
  log=$(log_of "$home")
  (with_home "$home" "$program" >"$out/lock.stdout" 2>"$out/lock.stderr") &
  app=$!
  wait_for_line "$log" "camada " 30 || fail "no layer on the private bus"
  # Its first question sets the flood off; the answer to a ping sent after the flood
  # says the program read all of it.
  if wait_for_line "$out/logind.stdout" drained 120; then pass "the program read through ${flood_bytes} bytes of unicast signals"
  else fail "the flood still queues for the program"; fi
  kill -USR2 "$logind"
  kill -USR1 "$logind"
  if wait_for_line "$log" "sessão bloqueada" 30; then pass "a lock after an unanswered question is noticed"
  else fail "the lock was missed"; fi
  grep -qxF unanswered "$out/logind.stdout" || fail "logind left no question unanswered"
  kill -USR1 "$logind"
  if wait_for_line "$log" "sessão desbloqueada" 30; then pass "and the unlock"
  else fail "the unlock was missed"; fi
  # Frames again: a statistics line written after the unlock.
  before=$(stats_lines "$log")
  for ((i = 0; i < 300; i++)); do (($(stats_lines "$log") > before)) && break; sleep 0.1; done
  drawing=$(grep -F "stats: " "$log" | tail -n 1 || true)
  if (($(stats_lines "$log") > before)) && [[ $drawing =~ stats:\ ([0-9.]+)\ quadros ]] &&
     awk -v f="${BASH_REMATCH[1]}" 'BEGIN { exit !(f > 0) }'; then
    pass "frames keep coming (${drawing#*stats: })"
  else
    fail "no frames after the unlock: ${drawing:-none}"
  fi
  kill -TERM "$app" 2>/dev/null || true
  status=0
  wait "$app" || status=$?
  if [[ $status == 0 ]]; then pass "a termination request ends it with status 0"; else fail "exit status $status"; fi
  if no_sanitizer_report "$out/lock.stderr"; then pass "no sanitizer report"; else fail "sanitizer report in lock.stderr"; fi
  if leak_report_clean "$out/lock.stderr"; then pass "no leak at exit"; else fail "leaks reported in lock.stderr"; fi
  cp "$log" "$out/lock.log" 2>/dev/null || true
  [[ -n $compositor ]] && kill "$compositor" 2>/dev/null
  kill "$logind" 2>/dev/null || true
  unset DBUS_SYSTEM_BUS_ADDRESS
else
  fail "no private bus"
fi
kill "$bus" 2>/dev/null || true

echo "artefacts: $out"
exit $((failures > 0))
