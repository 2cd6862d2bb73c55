#!/usr/bin/env bash
# Runs the Linux program. With a usable X display it runs there, as the user's own
# program. Without one it builds a small desktop of its own (Xvfb, openbox, xcompmgr
# and two ordinary windows), runs the program on it and saves screenshots:
#
#   scripts/x11-run.sh --effect tide --seconds 30
#
# Options:
#   --build DIR     the build folder holding nivora/main/nivora-app (default build/release)
#   --effect NAME   frost, aurora, dandelions, tide or mist (default: the season's)
#   --seconds N     how long the program runs (default 20 on the virtual desktop; until
#                   Quit on a real display)
#   --shots N       screenshots on the virtual desktop, evenly spaced (default 3)
#   --out DIR       where screenshots and the log go (default BUILD/artifacts/x11-run)
#   --size WxH      the virtual screen (default 1280x800)
#   --stats         sets NIVORA_STATS: a "stats:" line every 10 s in the log
#   --virtual       use a virtual desktop even when a display is there
set -euo pipefail

# Inside xvfb-run: the window manager, the compositor, two windows, the program and
# the screenshots. Everything comes from the environment of the outer run.
if [[ ${1:-} == --inside-virtual-desktop ]]; then
  source "$(dirname "$0")/desktop-scene.sh"
  start_desktop_scene
  # The session bus wrapper passes on the program's own exit status; the stop signal
  # goes to the program itself, so it ends through its own path before the display goes.
  rm -f "$out/program.pid"
  dbus-run-session -- sh -c 'echo $$ > "$0/program.pid"; exec "$1"' "$out" "$program" &
  session=$!
  step=$((seconds / shots))
  for ((i = 1; i <= shots; i++)); do
    sleep "$step"
    import -window root "$out/shot-$i.png"
  done
  [[ -s $out/program.pid ]] && kill -TERM "$(cat "$out/program.pid")" 2>/dev/null
  status=0
  wait "$session" || status=$?
  kill "${helpers[@]}" 2>/dev/null || true
  wait "${helpers[@]}" 2>/dev/null || true
  exit "$status"
fi

cd "$(dirname "$0")/.."
build=build/release
effect=""
seconds=""
shots=3
out=""
size=1280x800
stats=0
virtual=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --effect) effect=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --shots) shots=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --stats) stats=1; shift ;;
    --virtual) virtual=1; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "x11-run: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case $effect in
  ""|frost|aurora|dandelions|tide|mist) ;;
  *) echo "x11-run: unknown effect \"$effect\" (frost, aurora, dandelions, tide, mist)" >&2; exit 2 ;;
esac
[[ -z $seconds || $seconds =~ ^[0-9]+$ ]] || { echo "x11-run: --seconds takes whole seconds" >&2; exit 2; }
[[ $shots =~ ^[1-9][0-9]*$ ]] || { echo "x11-run: --shots takes a positive count" >&2; exit 2; }
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "x11-run: --size takes WxH" >&2; exit 2; }

program=$(realpath "$build/nivora/main/nivora-app")
out=$(realpath -m "${out:-$build/artifacts/x11-run}")
mkdir -p "$out"
[[ $stats == 1 ]] && export NIVORA_STATS=1

# Writes the chosen effect into a preferences file of this run only.
prepare_config() {
  local config=$1
  mkdir -p "$config/Nivora App"
  if [[ -n $effect ]]; then printf '{"effect":"%s"}\n' "$effect" > "$config/Nivora App/prefs.json"; fi
}

if [[ $virtual == 0 && -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  if [[ -n $effect ]]; then
    # A chosen effect must not overwrite the user's own preferences.
    export XDG_CONFIG_HOME=$out/config
    prepare_config "$XDG_CONFIG_HOME"
  fi
  echo "x11-run: running on $DISPLAY (Quit from the tray menu or Ctrl+C)"
  if [[ -n $seconds ]]; then timeout --signal=TERM "$seconds" "$program" || [[ $? == 124 ]]; else "$program"; fi
  exit 0
fi

seconds=${seconds:-20}
home=$out/home
rm -rf "$home"
mkdir -p "$home"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
prepare_config "$XDG_CONFIG_HOME"
rm -f "$out"/shot-*.png

export program seconds shots out
echo "x11-run: no display; running on a virtual ${size} desktop for ${seconds} s"
status=0
xvfb-run -a -s "-screen 0 ${size}x24 -s 0 -dpms" "$0" --inside-virtual-desktop || status=$?
cp "$XDG_DATA_HOME/Nivora App/nivora.log" "$out/nivora.log" 2>/dev/null || true
if [[ $status == 0 ]]; then
  echo "x11-run: the program ended normally"
else
  echo "x11-run: the program exited with status $status (see the log)"
fi
echo "x11-run: screenshots: $(ls "$out"/shot-*.png | tr '\n' ' ')"
echo "x11-run: log: $out/nivora.log"
