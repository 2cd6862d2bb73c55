#!/usr/bin/env bash
# Runs a Windows build's tests through wine. A persistent, pre-warmed
# wineserver keeps ctest from hanging on wine's helper processes.
set -euo pipefail
build_dir=$1
shift

export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-nivora}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64

wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first start creates the prefix; let it finish before the timed tests.
"$wine" cmd /c exit 0 >/dev/null 2>&1 || true
wineserver -w 2>/dev/null || true
wineserver -p

ctest --test-dir "$build_dir" --output-on-failure "$@"
