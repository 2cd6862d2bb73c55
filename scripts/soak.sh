#!/usr/bin/env bash
# A long run of the Linux program under AddressSanitizer and UBSan on a busy desktop of
# its own: every few seconds a window opens, moves, is minimised or closes, and every
# now and then the effect is switched through the tray menu's bus interface. It prints
# the program's open files, threads and memory once a minute and ends with a verdict:
# the program still up, no sanitizer report, files and threads flat, status 0 on exit.
# Not part of the test run (it takes as long as it is told to).
#
#   scripts/soak.sh [MINUTES [BUILD]]   (default 20 minutes, build/linux)
#
# Builds BUILD (by default build/linux, the Sanitize build of scripts/test.sh) if needed.
# Artefacts go to BUILD/artifacts/soak: the program's log and standard error, screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} != --inside ]]; then
  minutes=${1:-20}
  build=${2:-build/linux}
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S . -B "$build" --preset sanitize >/dev/null
  fi
  cmake --build "$build" --target nivora-program nivora-keep-libraries-loaded >/dev/null
  # No screen saver and no display power saving: a long soak must exercise a program
  # that draws, not one the X server has blanked half-way through.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -s 0 -dpms" dbus-run-session -- "$0" --inside "$minutes" "$build"
fi

minutes=$2
build=$3
program=$build/nivora/main/nivora-app
out=$PWD/$build/artifacts/soak
window_period=3      # seconds between two desktop changes
effect_period=20     # seconds between two effect switches
sample_period=60     # seconds between two resource lines
max_windows=6

rm -rf "$out"
home=$out/home
mkdir -p "$home/.config/Nivora App" "$home/run"
chmod 700 "$home/run"
log="$home/.local/share/Nivora App/nivora.log"

# Libraries stay mapped until exit, so that the leak report at the end is about the
# program's own memory (Mesa unloads its driver before the report); a sanitizer's
# runtime stays the first library of the process.
keep_loaded=$(find "$build" -name '*nivora-keep-libraries-loaded.so' | head -n 1)
sanitizer_runtime=$(ldd "$program" | awk '/libasan\.so/ && !found { print $3; found = 1 }')
preload="${sanitizer_runtime:+$sanitizer_runtime:}$keep_loaded"

helpers=()
openbox >/dev/null 2>&1 &
helpers+=($!)
sleep 1
xcompmgr >/dev/null 2>&1 &
helpers+=($!)

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
  LANGUAGE=en LANG=C.UTF-8 NIVORA_STATS=1 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/nivora/platform/x11/tests/libdbus-leaks.supp:print_suppressions=0:exitcode=0" \
  LD_PRELOAD="$preload" "$program" >"$out/program.stdout" 2>"$out/program.stderr" &
app=$!
for ((i = 0; i < 300; i++)); do grep -qF "camada " "$log" 2>/dev/null && break; sleep 0.1; done
if ! grep -qF "camada " "$log" 2>/dev/null; then
  echo "FAIL: no layer within 30 s (see $out)"
  kill "$app" "${helpers[@]}" 2>/dev/null || true
  exit 1
fi

service="org.kde.StatusNotifierItem-$app-1"
# The menu ids of the effects, from the menu's layout, by their English labels.
effect_ids() {
  gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' |
    python3 -c '
import re, sys
layout = sys.stdin.read()
for item in re.finditer(r"\((\d+), \{([^{}]*)\}", layout):
    label = re.search(r"'"'"'label'"'"': <'"'"'([^'"'"']*)'"'"'>", item.group(2))
    if label and label.group(1) in ("Frost", "Aurora", "Dandelions", "Tide", "Mist"):
        print(item.group(1))
'
}
mapfile -t effects < <(effect_ids || true)
echo "effects on the bus: ${#effects[@]} (ids ${effects[*]:-none})"

resources() {  # files threads rss-kib
  local files threads rss
  files=$(ls "/proc/$app/fd" 2>/dev/null | wc -l)
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$app/status" 2>/dev/null)
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app/status" 2>/dev/null)
  echo "$files ${threads:-0} ${rss:-0}"
}

windows=()
open_window() {
  local x=$((RANDOM % 1500)) y=$((RANDOM % 700)) kind=$((RANDOM % 3))
  case $kind in
    0) xlogo -geometry 300x200+$x+$y >/dev/null 2>&1 & ;;
    1) xclock -geometry 260x260+$x+$y >/dev/null 2>&1 & ;;
    2) xeyes -geometry 400x240+$x+$y >/dev/null 2>&1 & ;;
  esac
  windows+=($!)
}
some_window_id() {  # the X window of a random open client, or nothing
  local pid=${windows[RANDOM % ${#windows[@]}]}
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true
}
change_desktop() {
  if ((${#windows[@]} == 0)); then open_window; return; fi
  local id
  case $((RANDOM % 4)) in
    0) if ((${#windows[@]} < max_windows)); then open_window; fi ;;
    1) id=$(some_window_id); [[ -n $id ]] && xdotool windowmove "$id" $((RANDOM % 1500)) $((RANDOM % 700)) 2>/dev/null ;;
    2) id=$(some_window_id); [[ -n $id ]] && xdotool windowminimize "$id" 2>/dev/null ;;
    3) kill "${windows[0]}" 2>/dev/null; windows=("${windows[@]:1}") ;;
  esac
  return 0
}

read -r files0 threads0 rss0 < <(resources)
echo "start: $files0 files, $threads0 threads, $((rss0 / 1024)) MiB"
start=$SECONDS
end=$((start + minutes * 60))
next_effect=$((start + effect_period))
next_sample=$((start + sample_period))
switches=0
changes=0
while ((SECONDS < end)) && kill -0 "$app" 2>/dev/null; do
  change_desktop
  changes=$((changes + 1))
  if ((SECONDS >= next_effect && ${#effects[@]} > 0)); then
    id=${effects[switches % ${#effects[@]}]}
    gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.Event -- \
      "$id" clicked '<"">' 0 >/dev/null 2>&1 || echo "effect switch $id refused"
    switches=$((switches + 1))
    next_effect=$((SECONDS + effect_period))
  fi
  if ((SECONDS >= next_sample)); then
    read -r files threads rss < <(resources)
    stats=$(grep -F "stats: " "$log" | tail -n 1 || true)
    echo "$(((SECONDS - start) / 60)) min: $files files, $threads threads, $((rss / 1024)) MiB; ${stats#*stats: }"
    import -window root "$out/minute-$(((SECONDS - start) / 60)).png" 2>/dev/null || true
    next_sample=$((SECONDS + sample_period))
  fi
  sleep "$window_period"
done

failures=0
verdict() { if [[ $1 == 0 ]]; then echo "ok:   $2"; else echo "FAIL: $2"; failures=$((failures + 1)); fi }
up=0; kill -0 "$app" 2>/dev/null || up=1
verdict $up "the program is up after $minutes min ($changes desktop changes, $switches effect switches)"
read -r files threads rss < <(resources)
verdict $((files > files0 + 2)) "open files $files0 -> $files"
verdict $((threads > threads0 + 1)) "threads $threads0 -> $threads"
echo "info: memory $((rss0 / 1024)) -> $((rss / 1024)) MiB"
kill -TERM "$app" 2>/dev/null || true
status=0
wait "$app" || status=$?
verdict "$status" "a termination request ends it with status $status"
report=0; grep -qE "ERROR: AddressSanitizer|runtime error:|^(Direct|Indirect) leak" "$out/program.stderr" && report=1
verdict $report "no memory error and no leak (program.stderr)"
for pid in "${windows[@]}" "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
cp "$log" "$out/nivora.log" 2>/dev/null || true
echo "artefacts: $out"
exit $((failures > 0))
