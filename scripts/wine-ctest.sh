#!/usr/bin/env bash
# Runs a Windows build's tests through wine. A persistent, pre-warmed
# wineserver keeps ctest from hanging on wine's helper processes.
set -euo pipefail
build_dir=$1
shift

export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-nivora}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: the tests need neither, and there is no network.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64

mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Creating the prefix takes a while the first time; do it before any timed test,
# then run one program so wine's helper processes are up.
"$wine" wineboot --init >/dev/null 2>&1 || true
"$wine" cmd /c exit 0 >/dev/null 2>&1 || true

ctest --test-dir "$build_dir" --output-on-failure "$@"
