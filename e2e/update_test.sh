#!/usr/bin/env bash
# A signed update from a loopback HTTP server to the running new version, under
# wine on a virtual display. A key made for this run is built into a copy of the
# program (its own build folder, so the normal build keeps its key); the server
# offers version 0.2.0, a stand-in program that records how it was started.
#   1. The package on the server is tampered with (one byte): the running
#      program's check downloads it and refuses it; nothing is staged, the menu
#      offers nothing, the installed program is untouched.
#   2. The real package: the check stages it, the menu offers it, choosing it
#      replaces the executable, starts the new one with "--updated", and the old
#      process exits with status 0.
#   update_test.sh SOURCE_DIR KEYED_BUILD_DIR SIGNER_EXE STAND_IN_EXE ARTEFACT_DIR CONFIGURE_ARGS...
# CONFIGURE_ARGS are the Windows build's own (generator, toolchain, build type,
# warnings), so the keyed build compiles the same commands and ccache has them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

e2e_require_tools
for built in "$3" "$4"; do
  [[ -f $built ]] || { echo "FAIL: $built is not built"; exit 1; }
done
source_dir=$(realpath "$1")
keyed_build=$(realpath -m "$2")
signer=$(realpath "$3")
stand_in=$(realpath "$4")
artefacts=$5
shift 5
configure_args=("$@")
e2e_setup "$artefacts"
test_start=$SECONDS

readonly OFFERED_VERSION=0.2.0
readonly PACKAGE_PATH=releases/nivora-$OFFERED_VERSION.exe
# The first check runs at the first 30-second housekeeping after the start.
readonly CHECK_WAIT=240
readonly SERVER_LIFETIME=3000
readonly CURSOR_X=640
readonly CURSOR_Y=400

signer_run() { (cd "$E2E_WORK" && "$E2E_WINE" "$signer" "$@"); }

echo "== a test key, and the program built with it"
public_key=$(signer_run keygen release.key | tr -d '\r\n')
[[ ${#public_key} == 44 ]] || { echo "FAIL: keygen printed '$public_key'"; exit 1; }
build_start=$SECONDS
if ! { cmake -S "$source_dir" -B "$keyed_build" "${configure_args[@]}" -DBUILD_TESTING=OFF \
         -DNIVORA_UPDATE_KEY="$public_key" &&
       cmake --build "$keyed_build" --target nivora-app-exe; } >"$E2E_OUT/keyed-build.log" 2>&1; then
  tail -n 30 "$E2E_OUT/keyed-build.log"
  echo "FAIL: the program with the test key did not build"
  exit 1
fi
echo "      (program with the test key built in $((SECONDS - build_start)) s)"

# Installed where a user would have it, writable, so the menu offers the install.
install_dir="$WINEPREFIX/drive_c/Program Files/Nivora App"
installed="$install_dir/Nivora App.exe"
installed_windows='C:\Program Files\Nivora App\Nivora App.exe'
mkdir -p "$install_dir"
cp "$keyed_build/nivora/main/Nivora App.exe" "$installed"
original_sha=$(e2e_sha256 "$installed")

echo "== the server"
server="$E2E_WORK/server"
mkdir -p "$server/updates" "$server/releases"
cp "$stand_in" "$E2E_WORK/package.exe"
package_sha=$(e2e_sha256 "$E2E_WORK/package.exe")
signer_run manifest "$OFFERED_VERSION" "$PACKAGE_PATH" package.exe >"$E2E_WORK/manifest.json"
signer_run sign release.key manifest.json server/updates/latest.json
cp "$server/updates/latest.json" "$E2E_OUT/latest.json"
requests="$E2E_OUT/requests.log"
: >"$requests"
python3 "$here/update_server.py" "$server" "$E2E_WORK/port" "$requests" "$SERVER_LIFETIME" \
  >"$E2E_WORK/server.log" 2>&1 &
e2e_pids+=($!)
e2e_wait_for 60 "server port" test -s "$E2E_WORK/port" || { echo "FAIL: the server did not start"; exit 1; }
update_url="http://127.0.0.1:$(cat "$E2E_WORK/port")"

staging="$E2E_LOCAL/updates"
start_with_updates() {
  rm -f "$E2E_LOG"  # the program starts a new one; the waits below must not read the last run's
  e2e_start_program "$installed_windows" NIVORA_UPDATE_URL="$update_url"
  e2e_wait_for 180 "first layer" e2e_log_has "camada " || e2e_fail "no layer in the log"
}
# shellcheck disable=SC2317  # called through e2e_check
requested() { grep -qxF "GET /$1 200" "$requests"; }

echo "== 1. a tampered package"
python3 - "$E2E_WORK/package.exe" "$server/$PACKAGE_PATH" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0xFF  # same size, another digest
open(sys.argv[2], "wb").write(data)
EOF
start_with_updates
e2e_check "the check refuses the package (\"o pacote não confere com o manifesto\")" \
  e2e_wait_for "$CHECK_WAIT" "refusal in the log" e2e_log_has "atualizações: o pacote não confere com o manifesto"
e2e_check "the program asked for the signed document" requested updates/latest.json
e2e_check "the program downloaded the package" requested "$PACKAGE_PATH"
e2e_check "nothing is staged (no version folder, no ready.json)" \
  test ! -e "$staging/$OFFERED_VERSION" -a ! -e "$staging/ready.json"
e2e_check "the installed program is untouched" test "$(e2e_sha256 "$installed")" = "$original_sha"
e2e_check "no previous executable was set aside" test ! -e "$installed.old"
plain_menu_height=0
if e2e_press_hotkey_at "$CURSOR_X" "$CURSOR_Y"; then
  e2e_shot menu-after-refusal
  e2e_menu_geometry
  plain_menu_height=$MENU_H
  # Up from nothing highlighted reaches the last item, Quit.
  e2e_menu_keys Up Return
else
  e2e_fail "Ctrl+Alt+Win+K opens no menu"
fi
e2e_wait_program_exit 90
e2e_check "the program quits with status 0 (status: $E2E_EXIT_STATUS)" test "$E2E_EXIT_STATUS" = 0
cp "$E2E_LOG" "$E2E_OUT/nivora-refused.log" 2>/dev/null || true

echo "== 2. the signed package"
cp "$E2E_WORK/package.exe" "$server/$PACKAGE_PATH"
: >"$requests"
start_with_updates
e2e_check "the check stages the version (\"versão $OFFERED_VERSION pronta\")" \
  e2e_wait_for "$CHECK_WAIT" "staged in the log" e2e_log_has "atualizações: versão $OFFERED_VERSION pronta"
e2e_check "the staged file is the package" \
  test "$(e2e_sha256 "$staging/$OFFERED_VERSION/Nivora App.exe" 2>/dev/null)" = "$package_sha"
if e2e_press_hotkey_at "$CURSOR_X" "$CURSOR_Y"; then
  e2e_shot menu-with-update
  e2e_menu_geometry
  e2e_check "the menu has one more item ($plain_menu_height -> $MENU_H px high)" \
    test "$MENU_H" -gt "$plain_menu_height" -a "$plain_menu_height" -gt 0
  # The update item sits just above Quit.
  xdotool mousemove "$CURSOR_X" "$CURSOR_Y"  # keep the pointer off the items
  e2e_menu_keys Up Up Return
else
  e2e_fail "Ctrl+Alt+Win+K opens no menu with the update"
fi
e2e_wait_program_exit 90
e2e_check "the old program exits with status 0 (status: $E2E_EXIT_STATUS)" test "$E2E_EXIT_STATUS" = 0
started_with="$install_dir/started-with.txt"
e2e_wait_for 60 "new version started" test -s "$started_with" || true
e2e_check "the new version was started with exactly \"--updated\"" \
  test "$(tail -n +2 "$started_with" 2>/dev/null)" = "--updated"
e2e_check "the executable is the new version" test "$(e2e_sha256 "$installed")" = "$package_sha"
e2e_check "the previous executable is kept as \"Nivora App.exe.old\"" \
  test "$(e2e_sha256 "$installed.old" 2>/dev/null)" = "$original_sha"
e2e_check "the log has \"a instalar $OFFERED_VERSION em $installed_windows\"" \
  e2e_log_has "atualizações: a instalar $OFFERED_VERSION em $installed_windows"
e2e_check "ready.json records the attempt" grep -qF '"attempted":true' "$staging/ready.json"
e2e_check "no window of the old program is left" e2e_wait_for 30 "windows gone" e2e_program_windows_gone
e2e_check "the tray icon is gone" e2e_wait_for 30 "tray icon gone" e2e_tray_gone

cp "$E2E_LOG" "$E2E_OUT/nivora-installed.log" 2>/dev/null || true
cp "$started_with" "$E2E_OUT/started-with.txt" 2>/dev/null || true
echo "figures: whole run $((SECONDS - test_start)) s"
e2e_finish
