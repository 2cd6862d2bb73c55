#!/usr/bin/env bash
# The Windows program under wine on a virtual display, driven as a user drives it:
# Ctrl+Alt+Win+K opens the menu at the cursor, the keyboard chooses Intensity ->
# High, another effect and Pause, a click on the tray icon opens the same menu to
# resume, and a click on its last item quits. Checked after each step: prefs.json
# on disk, the log lines, the screen; at the end the exit status and that no
# window or tray icon is left. Screenshots and logs stay in ARTEFACT_DIR.
#   menu_hotkey_test.sh PROGRAM_EXE ARTEFACT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

program=$1
e2e_require_tools
[[ -f $program ]] || { echo "FAIL: $program is not built"; exit 1; }
e2e_setup "$2"
test_start=$SECONDS

# Where the hotkey is pressed: the menu opens with its bottom edge at the cursor.
readonly CURSOR_X=640
readonly CURSOR_Y=400
# Share of the screen a running effect covers at least (frost's lace along the
# edges, the tide's beach, aurora's curtains: each well above this); an empty
# layer leaves the black desktop, with at most a stray anti-aliased pixel.
readonly DRAWN_MIN=0.003
readonly EMPTY_MAX=0.0005
# Menu positions from the top with nothing highlighted (separators are skipped).
readonly INTENSITY_ROW=2
readonly PAUSE_ROW=5
# Effect submenu: "Automatic" is highlighted when it opens, then the five kinds.
declare -A effect_row=([frost]=1 [aurora]=2 [dandelions]=3 [tide]=4 [mist]=5)

downs() { local keys=() i; for ((i = 0; i < $1; i++)); do keys+=(Down); done; echo "${keys[@]}"; }

echo "== start"
e2e_start_program "$program"
e2e_wait_for 180 "first layer" e2e_log_has "camada " || e2e_fail "no layer in the log"
e2e_check "the tray icon appears" e2e_wait_for 60 "tray icon" e2e_tray_visible
active=$(sed -n 's/.*, ativo \([a-z]*\).*/\1/p' "$E2E_LOG" | tail -n 1)
e2e_check "the start log names the active effect ($active)" test -n "$active"
e2e_shot_until running at_least "$DRAWN_MIN" 60 || true
e2e_check "the layer draws the effect ($E2E_LAST_FRACTION of the screen)" e2e_at_least "$E2E_LAST_FRACTION" "$DRAWN_MIN"

echo "== Ctrl+Alt+Win+K, Intensity -> High"
if e2e_press_hotkey_at "$CURSOR_X" "$CURSOR_Y"; then
  e2e_shot menu-hotkey
  e2e_menu_geometry
  e2e_check "the menu opens at the cursor (top-left $MENU_X,$MENU_Y, ${MENU_W}x$MENU_H)" \
    test "$MENU_X" -eq "$CURSOR_X" -a $((MENU_Y + MENU_H)) -eq "$CURSOR_Y"
  menu_light=$(convert "$E2E_OUT/menu-hotkey.png" -crop "${MENU_W}x${MENU_H}+${MENU_X}+${MENU_Y}" +repage \
    -colorspace Gray -format "%[fx:mean]" info:)
  e2e_check "the menu is painted (mean brightness $menu_light)" e2e_at_least "$menu_light" 0.6
  # shellcheck disable=SC2046  # one key per word
  e2e_menu_keys $(downs "$INTENSITY_ROW") Right Down Down Return
  e2e_check "prefs.json holds intensity high" e2e_wait_for 30 "intensity saved" e2e_prefs_is intensity '"high"'
else
  e2e_fail "Ctrl+Alt+Win+K opens no menu"
fi

chosen=tide
[[ $active == tide ]] && chosen=mist
echo "== Ctrl+Alt+Win+K, Effect -> $chosen"
if e2e_press_hotkey_at "$CURSOR_X" "$CURSOR_Y"; then
  # shellcheck disable=SC2046
  e2e_menu_keys Down Right $(downs "${effect_row[$chosen]}") Return
  e2e_check "prefs.json holds effect $chosen" e2e_wait_for 30 "effect saved" e2e_prefs_is effect "\"$chosen\""
  e2e_check "the log has \"efeito $active → $chosen\"" \
    e2e_wait_for 30 "effect log line" e2e_log_has "efeito $active → $chosen"
  e2e_shot_until effect at_least "$DRAWN_MIN" 60 || true
  e2e_check "the layer draws $chosen ($E2E_LAST_FRACTION of the screen)" e2e_at_least "$E2E_LAST_FRACTION" "$DRAWN_MIN"
else
  e2e_fail "the second Ctrl+Alt+Win+K opens no menu"
fi

echo "== Ctrl+Alt+Win+K, Pause"
if e2e_press_hotkey_at "$CURSOR_X" "$CURSOR_Y"; then
  # shellcheck disable=SC2046
  e2e_menu_keys $(downs "$PAUSE_ROW") Return
  e2e_check "prefs.json holds paused true" e2e_wait_for 30 "pause saved" e2e_prefs_is paused true
  e2e_check "the log's last \"energia\" line has running: false" \
    e2e_wait_for 30 "pause log line" e2e_last_log_line_has "energia:" "running: false"
  e2e_shot_until paused below "$EMPTY_MAX" 60 || true
  e2e_check "the layer is empty while paused ($E2E_LAST_FRACTION drawn)" e2e_below "$E2E_LAST_FRACTION" "$EMPTY_MAX"
else
  e2e_fail "the third Ctrl+Alt+Win+K opens no menu"
fi

echo "== click on the tray icon, Pause again"
if e2e_click_tray_icon; then
  e2e_shot menu-tray
  # shellcheck disable=SC2046
  e2e_menu_keys $(downs "$PAUSE_ROW") Return
  e2e_check "prefs.json holds paused false" e2e_wait_for 30 "resume saved" e2e_prefs_is paused false
  e2e_check "the log's last \"energia\" line has running: true" \
    e2e_wait_for 30 "resume log line" e2e_last_log_line_has "energia:" "running: true"
  e2e_shot_until resumed at_least "$DRAWN_MIN" 60 || true
  e2e_check "the layer draws again ($E2E_LAST_FRACTION of the screen)" e2e_at_least "$E2E_LAST_FRACTION" "$DRAWN_MIN"
else
  e2e_fail "a click on the tray icon opens no menu"
fi

echo "== click on the tray icon, click on Quit"
if e2e_click_tray_icon; then
  e2e_menu_geometry
  # Quit is the last item: its row ends a few pixels above the menu's bottom edge.
  xdotool mousemove $((MENU_X + 40)) $((MENU_Y + MENU_H - 10))
  sleep 0.5  # the highlight follows the pointer before the click
  e2e_shot menu-quit
  xdotool click 1
fi
e2e_wait_program_exit 90
e2e_check "the program exits with status 0 (status: $E2E_EXIT_STATUS)" test "$E2E_EXIT_STATUS" = 0
e2e_check "no window of the program is left" e2e_wait_for 30 "windows gone" e2e_program_windows_gone
e2e_check "the tray icon is gone" e2e_wait_for 30 "tray icon gone" e2e_tray_gone
e2e_shot after-quit
fraction=$(e2e_drawn_fraction after-quit)
e2e_check "nothing is drawn after Quit ($fraction)" e2e_below "$fraction" "$EMPTY_MAX"

e2e_check "prefs.json is still valid JSON" e2e_prefs_parses
cp "$E2E_LOG" "$E2E_OUT/nivora.log" 2>/dev/null || true
cp "$E2E_PREFS" "$E2E_OUT/prefs.json" 2>/dev/null || true
echo "figures: whole run $((SECONDS - test_start)) s"
e2e_finish
