#!/usr/bin/env bash
# Runs the Linux program natively on Wayland. Inside a Wayland session with layer-shell
# (sway, Hyprland, KDE Plasma, labwc, ...) it runs there, as the user's own program.
# Without one it starts a headless sway of its own (as an unprivileged user when run as
# root: sway refuses root), opens two windows of another program, runs the program
# beside them and saves screenshots and the log:
#
#   scripts/wayland-run.sh --effect frost --seconds 20
#
# Options:
#   --build DIR     the build folder holding nivora/main/nivora-app (default build/release)
#   --effect NAME   frost, aurora, dandelions, tide or mist (default: the season's)
#   --seconds N     how long the program runs (default 20 on the headless sway; until
#                   Quit in a real session)
#   --shots N       screenshots on the headless sway, evenly spaced (default 3)
#   --out DIR       where screenshots and the log go (default BUILD/artifacts/wayland-run)
#   --size WxH      the headless output (default 1280x800)
#   --stats         sets NIVORA_STATS: a "stats:" line every 10 s in the log
#   --headless      use a headless sway even inside a Wayland session
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
effect=""
seconds=""
shots=3
out=""
size=1280x800
stats=0
headless=0
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --effect) effect=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --shots) shots=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --stats) stats=1; shift ;;
    --headless) headless=1; shift ;;
    *) echo "wayland-run: unknown option $1" >&2; exit 2 ;;
  esac
done
case $effect in
  ""|frost|aurora|dandelions|tide|mist) ;;
  *) echo "wayland-run: unknown effect \"$effect\" (frost, aurora, dandelions, tide, mist)" >&2; exit 2 ;;
esac
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "wayland-run: --size takes WxH" >&2; exit 2; }
width=${BASH_REMATCH[1]}
height=${BASH_REMATCH[2]}
program=$(realpath "$build/nivora/main/nivora-app")
out=$(realpath -m "${out:-$build/artifacts/wayland-run}")
mkdir -p "$out"
[[ $stats == 1 ]] && export NIVORA_STATS=1

# Writes the chosen effect into a preferences file of this run only.
prepare_config() {
  mkdir -p "$1/Nivora App"
  if [[ -n $effect ]]; then printf '{"effect":"%s"}\n' "$effect" > "$1/Nivora App/prefs.json"; fi
}

if [[ $headless == 0 && -n ${WAYLAND_DISPLAY:-} ]]; then
  if [[ -n $effect ]]; then
    # A chosen effect must not overwrite the user's own preferences.
    export XDG_CONFIG_HOME=$out/config
    prepare_config "$XDG_CONFIG_HOME"
  fi
  echo "wayland-run: running on $WAYLAND_DISPLAY (Quit from the tray menu or Ctrl+C)"
  if [[ -n $seconds ]]; then timeout --signal=TERM "$seconds" "$program" || [[ $? == 124 ]]; else "$program"; fi
  exit 0
fi

source nivora/platform/wayland/tests/sway_session.sh
sway_session_check
seconds=${seconds:-20}
rm -f "$out"/shot-*.png
sway_session_start "$out/session" "$width" "$height"
trap sway_session_stop EXIT
prepare_config "$sway_home/.config"
[[ -n ${sway_run_as[*]} ]] && chown -R "$SWAY_SESSION_USER:" "$sway_home"

# Two windows of another program, floating where the scene can settle on them.
for window in "nivora-probe-a $((width / 8)) $((height * 2 / 5)) $((width / 3)) $((height / 3))" \
              "nivora-probe-b $((width / 2)) $((height / 4)) $((width / 3)) $((height / 3))"; do
  read -r app x y w h <<< "$window"
  sway_msg exec "foot --app-id=$app sleep $((seconds + 30))" >/dev/null
  for ((i = 0; i < 100; i++)); do sway_msg -t get_tree | grep -q "\"app_id\": \"$app\"" && break; sleep 0.1; done
  sway_msg "[app_id=$app] resize set $w $h, move position $x $y" >/dev/null
done

echo "wayland-run: no Wayland session; running on a headless sway (${size}) for ${seconds} s"
sway_spawn env NIVORA_STATS="${NIVORA_STATS:-}" "$program" >"$out/program.stdout" 2>"$out/program.stderr"
app=$sway_spawned
step=$((seconds / shots))
for ((i = 1; i <= shots; i++)); do
  sleep "$step"
  sway_user grim - > "$out/shot-$i.png"
done
kill -TERM "$(sway_own_pid)" 2>/dev/null || true
status=0
wait "$app" || status=$?
cp "$sway_home/.local/share/Nivora App/nivora.log" "$out/nivora.log" 2>/dev/null || true
if [[ $status == 0 ]]; then
  echo "wayland-run: the program ended normally"
else
  echo "wayland-run: the program exited with status $status (see the log)"
fi
echo "wayland-run: screenshots: $(ls "$out"/shot-*.png | tr '\n' ' ')"
echo "wayland-run: log: $out/nivora.log"
