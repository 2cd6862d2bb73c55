#!/usr/bin/env bash
# The program's main job on this machine: until the desktop overlay exists,
# build the tools and run frost against a scripted desktop.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/release -j "$(nproc)"
build/release/tools/sim/nivora-sim "$@"
