#!/usr/bin/env bash
# The Windows preview (OpenGL on WGL, run through wine) must write the frames
# the Linux preview (OpenGL on EGL) writes for the same effect, seed and
# script, to within a small tolerance per channel.
# Usage: compare_platform_frames.sh <linux nivora-preview> <windows nivora-preview.exe>
# Needs an X display for wine (run under xvfb-run -a) and ImageMagick.
set -euo pipefail
linux=$1
windows=$2
wine=${WINE:-/usr/lib/wine/wine64}
# Largest difference of one channel, in steps of 255, that still counts as the same.
tolerance=${NIVORA_FRAME_TOLERANCE:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
for effect in frost aurora tide; do
  args=(--effect "$effect" --width 320 --height 180 --seconds 4 --every 40 --seed 11 --raw)
  if ! "$linux" "${args[@]}" --out "$work/linux-$effect" >"$work/log" 2>&1; then
    echo "Linux preview of $effect failed:"; cat "$work/log"; exit 1
  fi
  if ! "$wine" "$windows" "${args[@]}" --out "Z:${work//\//\\}\\windows-$effect" >"$work/log" 2>&1; then
    echo "Windows preview of $effect failed:"; cat "$work/log"; exit 1
  fi
  for frame in "$work/linux-$effect"/*.png; do
    name=$(basename "$frame")
    other="$work/windows-$effect/$name"
    if [[ ! -f "$other" ]]; then
      echo "$effect $name: not written under Windows"; failures=$((failures + 1)); continue
    fi
    # Peak absolute error, as a fraction of the full scale.
    peak=$(compare -metric PAE "$frame" "$other" null: 2>&1 | sed -E 's/.*\((.*)\)/\1/') || true
    steps=$(awk -v p="$peak" 'BEGIN { printf "%d", p * 255 + 0.5 }')
    echo "$effect $name: largest difference $steps/255"
    if (( steps > tolerance )); then failures=$((failures + 1)); fi
  done
done
if (( failures > 0 )); then
  echo "$failures frame(s) differ between Linux and Windows"; exit 1
fi
