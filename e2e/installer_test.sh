#!/usr/bin/env bash
# The setup program under wine on a virtual display, as a user meets it:
#   1. an earlier setup, silent: files, Start-menu shortcut, uninstall entry; the
#      installed program starts and logs its version; started again, it opens the
#      running one's menu and exits 0;
#   2. the current setup, silent, while that copy runs: the old copy quits cleanly,
#      prefs.json is untouched, the new version starts;
#   3. the silent uninstaller: the program stops; files, shortcut, Run value and
#      uninstall entry are gone; the preferences stay.
# Program and setups are Authenticode-signed with a certificate made for this run,
# and the signatures are verified. Both setups carry the one build's executable; the
# earlier one is only labelled with an older version.
#   installer_test.sh SOURCE_DIR PROGRAM_EXE PROGRAM_ICON VERSION ARTEFACT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

source_dir=$(realpath "$1")
program=$2
icon=$3
version=$4
readonly EARLIER_VERSION=0.0.1
readonly UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\NivoraApp'
readonly RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
e2e_require_tools
for tool in makensis osslsigncode openssl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
[[ -f $program && -f $icon ]] || { echo "FAIL: $program or $icon is not built"; exit 1; }
e2e_setup "$5"
test_start=$SECONDS

echo "== a throwaway code-signing certificate, the signed program and two setups"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Nivora App test signing" \
  -addext "extendedKeyUsage=codeSigning" -addext "keyUsage=digitalSignature" \
  -keyout "$E2E_WORK/sign.key" -out "$E2E_WORK/sign.crt" >/dev/null 2>&1
export NIVORA_SIGN_CERT="$E2E_WORK/sign.crt" NIVORA_SIGN_KEY="$E2E_WORK/sign.key"
signer="$source_dir/scripts/authenticode-sign.sh"
cp "$program" "$E2E_WORK/Nivora App.exe"
"$signer" "$E2E_WORK/Nivora App.exe"
earlier_setup="$E2E_WORK/NivoraApp-$EARLIER_VERSION-installer.exe"
setup="$E2E_WORK/NivoraApp-$version-installer.exe"
"$source_dir/installer/build.sh" "$EARLIER_VERSION" "$E2E_WORK/Nivora App.exe" "$icon" "$earlier_setup" "$signer"
"$source_dir/installer/build.sh" "$version" "$E2E_WORK/Nivora App.exe" "$icon" "$setup" "$signer"
verifies() { osslsigncode verify -CAfile "$NIVORA_SIGN_CERT" -in "$1" >"$E2E_OUT/verify-$(basename "$1").log" 2>&1; }
e2e_check "the program's signature verifies" verifies "$E2E_WORK/Nivora App.exe"
e2e_check "the setup's signature verifies" verifies "$setup"
cp "$E2E_WORK/Nivora App.exe" "$E2E_WORK/tampered.exe"
printf 'x' | dd of="$E2E_WORK/tampered.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
e2e_check "a changed byte breaks the signature" bash -c "! osslsigncode verify -CAfile '$NIVORA_SIGN_CERT' -in '$E2E_WORK/tampered.exe' >/dev/null 2>&1"

user_dir="$WINEPREFIX/drive_c/users/$(whoami)"
install_dir="$user_dir/AppData/Local/Programs/Nivora App"
installed_windows="C:\\users\\$(whoami)\\AppData\\Local\\Programs\\Nivora App\\Nivora App.exe"
uninstaller="$install_dir/Uninstall Nivora App.exe"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Nivora App.lnk"
reg_value() { "$E2E_WINE" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'; }
entry_gone() { ! "$E2E_WINE" reg query "$UNINSTALL_KEY" >/dev/null 2>&1; }
run_value_gone() { [[ -z $(reg_value "$RUN_KEY" "Nivora App") ]]; }
setup_run() { "$E2E_WINE" "$@" >>"$E2E_OUT/setup.out" 2>&1; }

echo "== 1. the earlier setup, silent"
setup_run "$earlier_setup" /S && status=0 || status=$?
e2e_check "the setup ends with status 0 (got $status)" test "$status" -eq 0
e2e_check "the program is installed" test -f "$install_dir/Nivora App.exe"
e2e_check "the uninstaller is installed" test -f "$uninstaller"
e2e_check "the Start-menu shortcut is a .lnk" bash -c "head -c 4 '$shortcut' | od -An -tx1 | grep -q '4c 00 00 00'"
declare -A expected=(
  [DisplayName]="Nivora App" [DisplayVersion]="$EARLIER_VERSION" [Publisher]="Nivora"
  [DisplayIcon]="\"${installed_windows}\",0"
  [UninstallString]="\"${installed_windows%\\*}\\Uninstall Nivora App.exe\""
  [QuietUninstallString]="\"${installed_windows%\\*}\\Uninstall Nivora App.exe\" /S"
  [NoModify]=0x1 [NoRepair]=0x1
)
for name in "${!expected[@]}"; do
  got=$(reg_value "$UNINSTALL_KEY" "$name")
  e2e_check "uninstall entry $name = ${expected[$name]} (got $got)" test "$got" == "${expected[$name]}"
done
size=$(reg_value "$UNINSTALL_KEY" EstimatedSize)
e2e_check "uninstall entry EstimatedSize is the program's size in KiB (got $size)" \
  test $((size)) -ge $(($(stat -c %s "$program") / 1024))
e2e_check "the installed program keeps its signature" verifies "$install_dir/Nivora App.exe"
e2e_check "the uninstaller is signed" verifies "$uninstaller"

# Preferences of a user who has used the program; the log shows what each copy did.
mkdir -p "$E2E_ROAMING"
printf '{"effect":"tide","intensity":"high"}\n' >"$E2E_PREFS"
prefs_sha=$(e2e_sha256 "$E2E_PREFS")
"$E2E_WINE" reg add "$RUN_KEY" /v "Nivora App" /t REG_SZ /d "\"$installed_windows\"" /f >/dev/null 2>&1

e2e_start_program "$installed_windows"
first_pid=$E2E_APP_PID
e2e_check "the installed program logs its version" e2e_wait_for 180 "version line" e2e_log_has "Nivora App $version"
e2e_wait_for 120 "tray icon" e2e_tray_visible || e2e_fail "no tray icon"
cp "$E2E_LOG" "$E2E_OUT/first.log"

echo "== a second start opens the running copy's menu"
xdotool mousemove 640 400
"$E2E_WINE" "$installed_windows" >/dev/null 2>&1 && status=0 || status=$?
e2e_check "the second start exits with status 0 (got $status)" test "$status" -eq 0
e2e_check "it says the program runs" e2e_log_has "já está a correr"
if e2e_wait_for 60 "menu of the running copy" e2e_menu_open; then
  e2e_shot second-start-menu
  e2e_pass "the running copy opens its menu"
  e2e_menu_keys Escape || true
else
  e2e_shot second-start-no-menu
  e2e_fail "the running copy opens no menu"
fi

echo "== 2. the current setup while the earlier version runs"
setup_run "$setup" /S && status=0 || status=$?
e2e_check "the upgrade ends with status 0 (got $status)" test "$status" -eq 0
E2E_APP_PID=$first_pid
e2e_wait_program_exit 60
e2e_check "the running copy quit (status $E2E_EXIT_STATUS)" test "$E2E_EXIT_STATUS" == 0
e2e_check "the uninstall entry names the new version" \
  e2e_wait_for 10 "new DisplayVersion" bash -c "[[ \$(\"$E2E_WINE\" reg query '$UNINSTALL_KEY' /v DisplayVersion 2>/dev/null) == *$version* ]]"
e2e_check "prefs.json is untouched" test "$(e2e_sha256 "$E2E_PREFS")" == "$prefs_sha"
# The new copy starts its log afresh: the second start's line is gone, its version is in.
new_copy_started() { e2e_log_has "Nivora App $version" && ! e2e_log_has "já está a correr"; }
e2e_check "the new version starts" e2e_wait_for 180 "new version's log" new_copy_started
e2e_wait_for 120 "tray icon of the new version" e2e_tray_visible || e2e_fail "no tray icon after the upgrade"
cp "$E2E_LOG" "$E2E_OUT/upgraded.log"

echo "== 3. the silent uninstaller"
setup_run "$uninstaller" /S || true
# The uninstaller runs from a copy of itself in the temporary folder.
e2e_check "the uninstall entry is removed" e2e_wait_for 120 "uninstall entry gone" entry_gone
e2e_check "the program is stopped" e2e_wait_for 60 "tray icon gone" e2e_tray_gone
e2e_check "the log says it was asked to quit" e2e_log_has "pedido de fecho recebido; a terminar"
e2e_check "the installation folder is removed" e2e_wait_for 30 "folder gone" test ! -e "$install_dir"
e2e_check "the shortcut is removed" test ! -e "$shortcut"
e2e_check "the Run value is removed" run_value_gone
e2e_check "the preferences stay" test "$(e2e_sha256 "$E2E_PREFS")" == "$prefs_sha"
cp "$E2E_LOG" "$E2E_OUT/uninstalled.log" 2>/dev/null || true

echo "      (installer test took $((SECONDS - test_start)) s)"
e2e_finish
