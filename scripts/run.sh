#!/usr/bin/env bash
# The program's main job: build and start the real program. On a machine with an
# X display it runs there; without one (a fresh server) it runs on a virtual desktop
# and saves screenshots (see scripts/x11-run.sh for the options, e.g. --effect mist
# --seconds 30). With --wayland first it runs natively on Wayland instead: in the
# Wayland session when there is one, otherwise on a headless sway (see
# scripts/wayland-run.sh for its options).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target nivora-program
if [[ ${1:-} == --wayland ]]; then
  shift
  exec scripts/wayland-run.sh --build build/release "$@"
fi
scripts/x11-run.sh --build build/release "$@"
