#!/usr/bin/env bash
# shellcheck disable=SC2034  # the variables set here are read by the tests that source this file
# Shared by the end-to-end tests of the Windows program (sourced, not run): a
# virtual X display with a window manager, a fresh wine prefix, waits that poll
# instead of sleeping, screenshots, and the program's menu driven through X.
#
# The tests use real X input (XTEST through xdotool): the hotkey reaches the
# program's RegisterHotKey, clicks reach wine's notification-area window.

readonly E2E_SKIP_STATUS=77
readonly E2E_SCREEN_W=1280
readonly E2E_SCREEN_H=800
readonly E2E_WINE=/usr/lib/wine/wine64
# The program's windows are of this X class under wine.
readonly E2E_PROGRAM_CLASS="nivora app.exe"
# Without a tray on the X side, wine shows notification-area icons in this window.
readonly E2E_TRAY_WINDOW="Wine System Tray"
# Keys between menu steps: a loaded machine needs a moment for each submenu.
readonly E2E_KEY_DELAY_MS=250

e2e_failures=0
e2e_pids=()

e2e_pass() { echo "ok:   $*"; }
e2e_fail() {
  echo "FAIL: $*"
  e2e_failures=$((e2e_failures + 1))
}
# check DESCRIPTION COMMAND...: one line for the log either way.
e2e_check() {
  local what=$1
  shift
  if "$@"; then e2e_pass "$what"; else e2e_fail "$what"; fi
}
e2e_finish() {
  if ((e2e_failures > 0)); then
    echo "$e2e_failures check(s) failed; artefacts in $E2E_OUT"
    exit 1
  fi
  echo "all checks passed; artefacts in $E2E_OUT"
  exit 0
}

# Only a machine without the X tools skips; anything else missing is a failure.
e2e_require_tools() {
  local tool
  for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing; the end-to-end tests need it (scripts/install-deps.sh installs it)"
      exit "$E2E_SKIP_STATUS"
    fi
  done
  for tool in openbox import convert xprop python3 wineserver "$E2E_WINE"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
  done
}

# wait_for SECONDS DESCRIPTION COMMAND...: runs the command every half second until
# it succeeds; prints how long that took. Returns 1 on time-out.
e2e_wait_for() {
  local limit=$1 what=$2
  shift 2
  local start=$SECONDS
  until "$@"; do
    if ((SECONDS - start >= limit)); then
      echo "      (gave up waiting for $what after ${limit} s)"
      return 1
    fi
    sleep 0.5
  done
  echo "      ($what after $((SECONDS - start)) s)"
}

e2e_cleanup() {
  local pid
  if [[ -n ${WINEPREFIX:-} && -d ${WINEPREFIX:-} ]]; then wineserver -k 2>/dev/null || true; fi
  for pid in "${e2e_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${e2e_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [[ -n ${E2E_PREFIX_TO_REMOVE:-} ]]; then rm -rf "$E2E_PREFIX_TO_REMOVE"; fi
}

# A virtual screen of its own (never the user's display) with openbox on it.
e2e_start_display() {
  local display_file="$E2E_WORK/display"
  : >"$display_file"
  # -br: a black root window, so whatever the program draws stands out.
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN_W}x${E2E_SCREEN_H}x24" -br -nolisten tcp \
    3>"$display_file" >"$E2E_WORK/xvfb.log" 2>&1 &
  e2e_pids+=($!)
  e2e_wait_for 30 "virtual display" test -s "$display_file" || { echo "FAIL: Xvfb did not start"; exit 1; }
  DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  export DISPLAY
  openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
  e2e_pids+=($!)
  e2e_wait_for 30 "window manager" xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 ||
    { echo "FAIL: openbox did not start"; exit 1; }
}

# A fresh prefix, so the data folders start empty; its wineserver stays up for the
# whole test and is the only one the cleanup stops.
e2e_start_wine() {
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d /tmp/nivora-e2e-prefix.XXXXXX)
  E2E_PREFIX_TO_REMOVE=$WINEPREFIX
  export WINEDEBUG=-all
  # No Mono or Gecko installers: nothing here needs them, and there is no network.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  local start=$SECONDS
  wineserver -p
  "$E2E_WINE" wineboot --init >/dev/null 2>&1 || true
  echo "      (wine prefix ready after $((SECONDS - start)) s)"
  local user_dir
  user_dir="$WINEPREFIX/drive_c/users/$(whoami)"
  E2E_ROAMING="$user_dir/AppData/Roaming/Nivora App"
  E2E_LOCAL="$user_dir/AppData/Local/Nivora App"
  E2E_LOG="$E2E_LOCAL/nivora.log"
  E2E_PREFS="$E2E_ROAMING/prefs.json"
}

# Sets up everything; E2E_OUT is the artefact folder.
e2e_setup() {
  E2E_OUT=$1
  rm -rf "$E2E_OUT"
  mkdir -p "$E2E_OUT"
  E2E_OUT=$(cd "$E2E_OUT" && pwd)
  E2E_WORK=$(mktemp -d /tmp/nivora-e2e-work.XXXXXX)
  trap 'e2e_cleanup; rm -rf "$E2E_WORK"' EXIT
  e2e_start_display
  e2e_start_wine
}

# start_program WINDOWS_PATH_OF_EXE [ENV=VALUE...]: standard error is a file, so
# the program logs to nivora.log. Sets E2E_APP_PID.
e2e_start_program() {
  local exe=$1
  shift
  env "$@" "$E2E_WINE" "$exe" >"$E2E_WORK/program.out" 2>&1 &
  E2E_APP_PID=$!
  e2e_pids+=("$E2E_APP_PID")
}

e2e_program_gone() { ! kill -0 "$E2E_APP_PID" 2>/dev/null; }

# Waits up to SECONDS for the program to end; sets E2E_EXIT_STATUS to its exit
# status, or to "running".
e2e_wait_program_exit() {
  E2E_EXIT_STATUS=running
  e2e_wait_for "$1" "program exit" e2e_program_gone || return 0
  E2E_EXIT_STATUS=0
  wait "$E2E_APP_PID" || E2E_EXIT_STATUS=$?
}

e2e_log_has() { [[ -f $E2E_LOG ]] && grep -qF -- "$1" "$E2E_LOG"; }
# last_log_line_has MARK TEXT: the log's last line containing MARK also contains TEXT.
e2e_last_log_line_has() { [[ -f $E2E_LOG ]] && grep -F -- "$1" "$E2E_LOG" | tail -n 1 | grep -qF -- "$2"; }

# prefs_is KEY JSON_VALUE: prefs.json on disk has the member with that value
# (grep, not a JSON parser: it polls, and python takes seconds to start on a busy
# machine; prefs_parses checks the whole file once).
e2e_prefs_is() {
  [[ -f $E2E_PREFS ]] && grep -Eq "\"$1\"[[:space:]]*:[[:space:]]*$2[[:space:]]*(,|\}|\$)" "$E2E_PREFS"
}
e2e_prefs_parses() { python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$E2E_PREFS"; }

e2e_shot() { import -window root "$E2E_OUT/$1.png"; }

# Fraction (0..1) of the screenshot's pixels that are not black, with wine's tray
# window (top-left corner) painted over: what the program's layer draws.
e2e_drawn_fraction() {
  convert "$E2E_OUT/$1.png" -fill black -draw "rectangle 0,0 199,59" -colorspace Gray -threshold 4% \
    -format "%[fx:mean]" info:
}
e2e_at_least() { awk -v v="$1" -v min="$2" 'BEGIN { exit !(v >= min) }'; }
e2e_below() { awk -v v="$1" -v max="$2" 'BEGIN { exit !(v < max) }'; }

# Takes screenshot NAME until its drawn fraction passes TEST (at_least or below)
# against LIMIT; the last one stays as the artefact, its fraction in
# E2E_LAST_FRACTION.
e2e_shot_until() {
  E2E_SHOT_NAME=$1 E2E_SHOT_TEST=$2 E2E_SHOT_LIMIT=$3
  e2e_wait_for "$4" "screenshot $1" e2e_shot_passes
}
e2e_shot_passes() {
  e2e_shot "$E2E_SHOT_NAME"
  E2E_LAST_FRACTION=$(e2e_drawn_fraction "$E2E_SHOT_NAME")
  "e2e_$E2E_SHOT_TEST" "$E2E_LAST_FRACTION" "$E2E_SHOT_LIMIT"
}

# window_rect WINDOW: sets X, Y, WIDTH, HEIGHT to the window's place on the screen.
# (xdotool's geometry adds the window manager's frame once more to framed windows.)
e2e_window_rect() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  X=$(awk '/Absolute upper-left X:/ { print $NF }' <<<"$info")
  Y=$(awk '/Absolute upper-left Y:/ { print $NF }' <<<"$info")
  WIDTH=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
  HEIGHT=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
  [[ -n $X && -n $Y && -n $WIDTH && -n $HEIGHT ]]
}

e2e_tray_visible() { xdotool search --onlyvisible --name "$E2E_TRAY_WINDOW" >/dev/null 2>&1; }
e2e_tray_gone() { ! e2e_tray_visible; }

# The program's visible windows that are smaller than the screen: its menus (and
# any message box). The layers cover whole monitors.
e2e_menu_windows() {
  local window
  for window in $(xdotool search --onlyvisible --class "$E2E_PROGRAM_CLASS" 2>/dev/null); do
    (
      e2e_window_rect "$window" || exit 0
      if ((WIDTH > 40 && HEIGHT > 40 && (WIDTH < E2E_SCREEN_W || HEIGHT < E2E_SCREEN_H))); then
        echo "$window"
      fi
    )
  done
}
e2e_menu_open() { [[ -n $(e2e_menu_windows) ]]; }
e2e_menu_closed() { [[ -z $(e2e_menu_windows) ]]; }
e2e_program_windows_gone() { [[ -z $(xdotool search --onlyvisible --class "$E2E_PROGRAM_CLASS" 2>/dev/null) ]]; }

# Sets MENU_X, MENU_Y, MENU_W, MENU_H from the first (top-level) menu window.
e2e_menu_geometry() {
  local window
  window=$(e2e_menu_windows | head -n 1)
  [[ -n $window ]] || return 1
  e2e_window_rect "$window" || return 1
  MENU_X=$X MENU_Y=$Y MENU_W=$WIDTH MENU_H=$HEIGHT
}

# The hotkey, with the cursor at X Y; waits for the menu.
e2e_press_hotkey_at() {
  xdotool mousemove "$1" "$2"
  xdotool key ctrl+alt+super+k
  e2e_wait_for 60 "menu after Ctrl+Alt+Win+K" e2e_menu_open
}

# A left click on the program's icon in wine's notification-area window.
e2e_click_tray_icon() {
  local window
  window=$(xdotool search --onlyvisible --name "$E2E_TRAY_WINDOW" | head -n 1)
  [[ -n $window ]] || return 1
  e2e_window_rect "$window" || return 1
  # The first icon sits at the left end of the window's client area.
  xdotool mousemove $((X + 10)) $((Y + 10)) click 1
  e2e_wait_for 60 "menu after a click on the tray icon" e2e_menu_open
}

# Types KEYS... into the open menu and waits for it to close. Wine gives the menu
# no X input focus when its owner window is hidden, so the menu window is
# focused first (on Windows the owner's SetForegroundWindow does this).
e2e_menu_keys() {
  local window
  window=$(e2e_menu_windows | head -n 1)
  [[ -n $window ]] || return 1
  timeout 10 xdotool windowfocus --sync "$window" || true
  xdotool key --delay "$E2E_KEY_DELAY_MS" "$@"
  e2e_wait_for 30 "menu closed" e2e_menu_closed
}

e2e_sha256() { sha256sum "$1" | cut -d' ' -f1; }
