#!/usr/bin/env bash
# Runs a command on a desktop: the current X display when there is one, otherwise a
# fresh virtual one (Xvfb, 24-bit, with the openbox window manager, since windows of
# the tests need a manager to be framed, listed and destroyed promptly).
set -euo pipefail
if [[ ${1:-} == --inside ]]; then
  shift
  openbox >/dev/null 2>&1 &
  manager=$!
  sleep 1
  status=0
  "$@" || status=$?
  kill "$manager" 2>/dev/null || true
  exit "$status"
fi
if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
# No screen saver: the whole test run shares this server and may outlast its timeout.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -s 0 -dpms" "$0" --inside "$@"
