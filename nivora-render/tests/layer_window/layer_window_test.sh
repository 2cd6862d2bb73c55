#!/usr/bin/env bash
# A layer window on a real (virtual) X display under wine: the probe's frame
# must be on screen where it is opaque, the window below must show where it is
# transparent, and a click on an opaque pixel of the layer must reach the
# window below. Needs the X display wine already uses (run the tests under
# xvfb-run -a); starts openbox there unless a window manager runs (without one
# wine stalls when windows are destroyed).
# Usage: layer_window_test.sh <layer_window_probe.exe>
set -euo pipefail
probe=$1
if [[ -z "${DISPLAY:-}" ]]; then
  echo "no X display: run the tests under xvfb-run -a"; exit 1
fi
wine=${WINE:-/usr/lib/wine/wine64}
work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

"$wine" "$probe" >"$work/probe.log" 2>/dev/null &
probe_pid=$!
for _ in $(seq 300); do
  grep -q '^ready' "$work/probe.log" && break
  if ! kill -0 $probe_pid 2>/dev/null; then break; fi
  sleep 0.1
done
if ! grep -q '^ready' "$work/probe.log"; then
  echo "probe never became ready:"; cat "$work/probe.log"; exit 1
fi
sleep 0.5
import -window root "$work/screen.png"

# "r g b" of one screen pixel, 0..255.
pixel() {
  convert "$work/screen.png" -format \
    "%[fx:round(255*p{$1,$2}.r)] %[fx:round(255*p{$1,$2}.g)] %[fx:round(255*p{$1,$2}.b)]" info:
}
failures=0
# Sand: warm, light, far from the blue below and the black root window.
expect_sand() {
  read -r r g b <<<"$(pixel "$1" "$2")"
  if (( r < 150 || g < 110 || b > 200 || r - b < 40 )); then
    echo "at $1,$2 expected sand, saw $r $g $b"; failures=$((failures + 1))
  fi
}
expect_colour() {
  local seen; seen=$(pixel "$1" "$2")
  if [[ "$seen" != "$3" ]]; then
    echo "at $1,$2 expected $3, saw $seen"; failures=$((failures + 1))
  fi
}
read -r _ width height < <(tr -d '\r' <"$work/probe.log")
# The sand band is the bottom 200 pixels; the window below spans from 300 to 50
# pixels above the bottom edge, x 100 to 500.
expect_sand 300 $((height - 100))           # layer over the window below
expect_sand $((width - 200)) $((height - 100))  # layer over the root window
expect_colour 300 $((height - 250)) "0 0 255"  # transparent layer: the window below shows
expect_colour $((width - 200)) 300 "0 0 0"     # transparent layer over the root window

# A click on opaque sand over the window below must reach that window.
xdotool mousemove 300 $((height - 120)) click 1
status=0
wait $probe_pid || status=$?
cat "$work/probe.log"
if (( status != 0 )); then
  echo "click did not reach the window below (probe exit $status)"; failures=$((failures + 1))
fi
if (( failures > 0 )); then
  cp "$work/screen.png" "${NIVORA_LAYER_SCREENSHOT:-/tmp/nivora-layer-window-failure.png}"
  exit 1
fi
echo "layer window: pixels and click-through as expected"
