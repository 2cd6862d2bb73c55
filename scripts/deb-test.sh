#!/usr/bin/env bash
# The Debian package end to end: builds it with cpack from a Release build, checks its
# contents (and the verdicts of lintian, appstreamcli and desktop-file-validate where
# installed), installs it with apt on this machine, starts the program from PATH (--help,
# and on a desktop a real start that must draw a layer and end with 0 on SIGTERM), then
# purges it and checks that nothing is left. Changes the system's packages: run it on a test
# machine, never beside an installed copy of the program.
#   scripts/deb-test.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
build=${1:-build/release}
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
fail() {
  echo "FAIL: $*"
  exit 1
}
pass() { echo "ok:   $*"; }
if dpkg -s nivora-app >/dev/null 2>&1; then fail "nivora-app is already installed; this test would remove it"; fi

(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$(realpath "$build/nivora-app_${version}_amd64.deb")
[[ -f $deb ]] || fail "no $deb"
pass "built $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/nivora-app ./usr/share/applications/nivora-app.desktop \
  ./usr/share/metainfo/nivora-app.metainfo.xml ./usr/share/man/man1/nivora-app.1.gz \
  ./usr/share/icons/hicolor/48x48/apps/nivora-app.png ./usr/share/icons/hicolor/16x16/apps/nivora-app.png; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
[[ $(dpkg-deb -f "$deb" Depends) == *libgtk-3-0* ]] || fail "the dependencies do not come from the libraries"
pass "contents and dependencies"
if command -v lintian >/dev/null; then lintian --fail-on error "$deb" && pass "lintian"; else echo "skip: lintian not installed"; fi
if command -v appstreamcli >/dev/null; then
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/metainfo/nivora-app.metainfo.xml >"${TMPDIR:-/tmp}/nivora-app.metainfo.xml"
  appstreamcli validate --no-net "${TMPDIR:-/tmp}/nivora-app.metainfo.xml" >/dev/null && pass "AppStream metainfo"
fi
if command -v desktop-file-validate >/dev/null; then
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/nivora-app.desktop >"${TMPDIR:-/tmp}/nivora-app.desktop"
  desktop-file-validate "${TMPDIR:-/tmp}/nivora-app.desktop" && pass "desktop entry"
fi

purge() { $SUDO apt-get purge -y -q nivora-app >/dev/null 2>&1 || true; }
trap purge EXIT
$SUDO apt-get install -y -q --no-install-recommends "$deb" >/dev/null
[[ $(command -v nivora-app) == /usr/bin/nivora-app ]] || fail "nivora-app is not /usr/bin/nivora-app on PATH"
nivora-app --help | grep -qF "Nivora App $version" || fail "--help from PATH"
pass "installed; --help from PATH names version $version"
man -w nivora-app >/dev/null 2>&1 && pass "man page found"

if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  home=$(mktemp -d)
  mkdir -p "$home/run" && chmod 700 "$home/run"
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
    nivora-app >/dev/null 2>&1 &
  app=$!
  log="$home/.local/share/Nivora App/nivora.log"
  for ((i = 0; i < 300; i++)); do grep -qF "camada " "$log" 2>/dev/null && break; sleep 0.1; done
  grep -qF "camada " "$log" 2>/dev/null || { kill "$app"; fail "the installed program drew no layer"; }
  kill -TERM "$app"
  status=0
  wait "$app" || status=$?
  [[ $status -eq 0 ]] || fail "the installed program ended with status $status"
  rm -rf "$home"
  pass "the installed program runs on the desktop and ends with 0"
fi

trap - EXIT
$SUDO apt-get purge -y -q nivora-app >/dev/null
dpkg -s nivora-app >/dev/null 2>&1 && fail "still installed after purge"
[[ ! -e /usr/bin/nivora-app && ! -e /usr/share/applications/nivora-app.desktop ]] || fail "files left after purge"
pass "purged; nothing left"
