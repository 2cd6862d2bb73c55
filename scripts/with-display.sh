#!/usr/bin/env bash
# Runs a command on the current X display, or on a fresh virtual one (Xvfb) when
# there is none: windows under wine need an X server.
set -euo pipefail
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
