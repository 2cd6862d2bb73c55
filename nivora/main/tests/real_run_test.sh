#!/usr/bin/env bash
# The real program under wine on a virtual display, with frost, beside two windows
# of another program: checks the screenshot and the logs, keeps them as artefacts.
#   real_run_test.sh WINDOWS_BUILD_DIR ARTEFACT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
build=$1
out=$2

# The other program's windows (desktop pixels) and their fill colours.
screen_w=1280
screen_h=800
blue=(160 260 440 260)    # x y w h
orange=(720 420 400 260)
blue_fill="srgb(40,90,160)"
orange_fill="srgb(200,120,40)"
run_seconds=16

rm -rf "$out"
mkdir -p "$out"
"$repo/scripts/wine-run.sh" --build "$build" --out "$out" --effect frost --stats --second-start \
  --seconds "$run_seconds" --shots 2 --size "${screen_w}x${screen_h}" \
  --window "$(IFS=,; echo "${blue[*]}")" --window "$(IFS=,; echo "${orange[*]}")"
shot="$out/shot-2.png"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }

# Fraction (0..1) of the region's pixels brighter than the threshold (percent).
bright_fraction() {
  convert "$shot" -crop "$1" +repage -colorspace Gray -threshold "$2%" -format "%[fx:mean]" info:
}
at_least() { awk -v v="$1" -v min="$2" 'BEGIN { exit !(v >= min) }'; }

# --- Frost along the screen edges: its lace covers a good part of a thin strip,
# --- where open desktop away from edges and windows shows only a flake or two.
edge=12
# Whole edges: the lace grows in patches. The top strip leaves out the corner where
# wine puts its own notification-area window.
for strip in "left ${edge}x${screen_h}+0+0" "right ${edge}x${screen_h}+$((screen_w - edge))+0" \
             "top $((screen_w - 200))x${edge}+200+0"; do
  name=${strip%% *}
  geometry=${strip#* }
  fraction=$(bright_fraction "$geometry" 8)
  if at_least "$fraction" 0.08; then pass "frost along the $name edge ($fraction drawn)"
  else fail "frost along the $name edge: only $fraction of $geometry drawn"; fi
done
open_desktop="300x100+300+570"
fraction=$(bright_fraction "$open_desktop" 8)
if at_least 0.05 "$fraction"; then pass "open desktop stays visible ($fraction drawn)"
else fail "open desktop $open_desktop covered: $fraction drawn"; fi

# --- Snow on the windows' top edges: white in the band just above each window. ---
# --- Nothing inside the windows: only their own fill colour. ---
corner=14  # rounded occluder corners leave the very corners to the effect
check_window() {
  local name=$1 fill=$2 x=$3 y=$4 w=$5 h=$6
  local band="$((w - 2 * corner))x6+$((x + corner))+$((y - 6))"
  local white
  white=$(bright_fraction "$band" 70)
  if at_least "$white" 0.15; then pass "snow on the $name window's top edge ($white white)"
  else fail "snow on the $name window's top edge: only $white of $band white"; fi

  local inside="$((w - 2 * corner))x$((h - 2 * corner))+$((x + corner))+$((y + corner))"
  local colours
  colours=$(convert "$shot" -crop "$inside" +repage -unique-colors -format "%k" info:)
  local colour
  colour=$(convert "$shot" -crop "$inside" +repage -format "%[pixel:p{0,0}]" info:)
  if [[ $colours == 1 && $colour == "$fill" ]]; then pass "nothing drawn inside the $name window"
  else fail "inside the $name window: $colours colours, first $colour (expected only $fill)"; fi
}
check_window blue "$blue_fill" "${blue[@]}"
check_window orange "$orange_fill" "${orange[@]}"

# --- The first instance's log. ---
log="$out/nivora.log"
for line in "Nivora App 0.1.0" "1 monitor(es)" "camada " "stats: "; do
  if grep -qF "$line" "$log"; then pass "log has \"$line\""
  else fail "log lacks \"$line\""; fi
done
grep -F "stats: " "$log" | tail -n 1 > "$out/stats.txt" || true

# --- A second start gives way at once. ---
second_status=$(cat "$out/second-start.status" 2>/dev/null || echo missing)
if [[ $second_status == 0 ]]; then pass "second start exits with status 0"
else fail "second start exit status: $second_status"; fi
if grep -qF "já está a correr" "$out/second-start.log"; then pass "second start logs that one is already running"
else fail "second start log lacks \"já está a correr\""; fi

echo "screenshots and logs: $out"
if [[ -s $out/stats.txt ]]; then echo "figures: $(cat "$out/stats.txt")"; fi
exit $((failures > 0))
