#!/usr/bin/env bash
# Runs the Windows program under wine on a virtual X display (Xvfb + openbox) and
# takes screenshots, e.g.:
#
#   scripts/wine-run.sh --effect frost --seconds 20 --out /tmp/nivora-shots
#
# Every run gets a fresh wine prefix (so its data folders start empty) unless
# --prefix names one. Options:
#   --build DIR        the Windows build folder (default build/windows)
#   --effect NAME      written into prefs.json before the start (default: none, automatic)
#   --seconds N        how long the program runs before it is stopped (default 20)
#   --shots N          screenshots, evenly spaced, the last at the end (default 4)
#   --out DIR          where screenshots and logs go (default build/windows/artifacts/wine-run)
#   --window X,Y,W,H   another program's window at this desktop rectangle (repeatable, up to 3)
#   --size WxH         the virtual screen (default 1280x800)
#   --stats            sets NIVORA_STATS, so the log gets a "stats:" line every 10 s
#   --second-start     at the end, starts the program a second time and records its exit status
#   --prefix DIR       use (and keep) this wine prefix
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows
effect=""
seconds=20
shots=4
out=""
size=1280x800
stats=0
second_start=0
prefix=""
windows=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --effect) effect=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --shots) shots=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --window) windows+=("$2"); shift 2 ;;
    --size) size=$2; shift 2 ;;
    --stats) stats=1; shift ;;
    --second-start) second_start=1; shift ;;
    --prefix) prefix=$2; shift 2 ;;
    --inner) shift; break ;;
    *) echo "wine-run: unknown option $1" >&2; exit 2 ;;
  esac
done

if [[ -z ${NIVORA_WINE_RUN_INNER:-} ]]; then
  out=${out:-$build/artifacts/wine-run}
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  build=$(cd "$build" && pwd)
  for tool in xvfb-run openbox import /usr/lib/wine/wine64; do
    command -v "$tool" >/dev/null || { echo "wine-run: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
  done
  keep_prefix=1
  if [[ -z $prefix ]]; then
    prefix=$(mktemp -d /tmp/nivora-wine-run.XXXXXX)
    keep_prefix=0
  fi
  export NIVORA_WINE_RUN_INNER=1 WINEPREFIX=$prefix BUILD=$build OUT=$out EFFECT=$effect SECONDS_TO_RUN=$seconds
  export SHOTS=$shots STATS=$stats SECOND_START=$second_start WINDOWS="${windows[*]:-}"
  status=0
  # -br: a black root window, so anything the program draws stands out.
  xvfb-run -a -s "-screen 0 ${size}x24 -br" "$0" --inner || status=$?
  if [[ $keep_prefix == 0 ]]; then rm -rf "$prefix"; fi
  exit $status
fi

# --- Inside the virtual display ---
wine=/usr/lib/wine/wine64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exe="$BUILD/nivora/main/Nivora App.exe"
helper="$BUILD/nivora/main/nivora-desktop-helper.exe"
[[ -f $exe ]] || { echo "wine-run: $exe is not built" >&2; exit 2; }

openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$openbox_pid" 2>/dev/null || true
}
trap cleanup EXIT

wineserver -p
"$wine" wineboot --init >/dev/null 2>&1 || true
user_dir="$WINEPREFIX/drive_c/users/$(whoami)"
roaming="$user_dir/AppData/Roaming/Nivora App"
local_data="$user_dir/AppData/Local/Nivora App"
if [[ -n $EFFECT ]]; then
  mkdir -p "$roaming"
  printf '{"effect":"%s"}\n' "$EFFECT" > "$roaming/prefs.json"
fi

if [[ -n $WINDOWS ]]; then
  # shellcheck disable=SC2086  # one argument per rectangle
  "$wine" "$helper" --seconds $((SECONDS_TO_RUN + 60)) $WINDOWS >/dev/null 2>&1 &
  sleep 2
fi

run_env=()
if [[ $STATS == 1 ]]; then run_env+=(NIVORA_STATS=1); fi
# Standard error is a file, not a terminal: the program logs to nivora.log.
env "${run_env[@]}" "$wine" "$exe" >"$OUT/first-start.out" 2>&1 &
app_pid=$!

interval=$(awk -v s="$SECONDS_TO_RUN" -v n="$SHOTS" 'BEGIN { printf "%.2f", s / (n > 0 ? n : 1) }')
for ((i = 1; i <= SHOTS; i++)); do
  sleep "$interval"
  import -window root "$OUT/shot-$i.png"
done
cp "$local_data/nivora.log" "$OUT/nivora.log" 2>/dev/null || echo "(no nivora.log)" > "$OUT/nivora.log"
if ! kill -0 "$app_pid" 2>/dev/null; then
  wait "$app_pid" && echo 0 > "$OUT/first-start.status" || echo $? > "$OUT/first-start.status"
fi

if [[ $SECOND_START == 1 ]]; then
  second_status=0
  "$wine" "$exe" >"$OUT/second-start.out" 2>&1 || second_status=$?
  echo "$second_status" > "$OUT/second-start.status"
  # The second copy opens (and so empties) the same log before it gives up.
  cp "$local_data/nivora.log" "$OUT/second-start.log" 2>/dev/null || echo "(no nivora.log)" > "$OUT/second-start.log"
fi
# Nothing in the program ends it but its menu; stop it here.
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
echo "wine-run: screenshots and logs in $OUT"
