#!/usr/bin/env bash
# The program's main job: build and start the real program. On a machine with an
# X display it runs there; without one (a fresh server) it runs on a virtual desktop
# and saves screenshots (see scripts/x11-run.sh for the options, e.g. --effect mist
# --seconds 30).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target nivora-program
scripts/x11-run.sh --build build/release "$@"
