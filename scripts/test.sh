#!/usr/bin/env bash
# Installs what is needed, builds both toolchains and runs every test:
# natively under AddressSanitizer and UBSan, then the Windows build under wine.
# Tests with windows run on a virtual desktop when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

echo "== Linux (g++, AddressSanitizer + UBSan)"
cmake --preset sanitize >/dev/null
cmake --build build/linux -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  scripts/on-virtual-desktop.sh ctest --test-dir build/linux --output-on-failure -j "$jobs"

scripts/fuzz.sh 30  # each reader's fuzz target for 30 s, when clang's libFuzzer is there

echo "== Windows (mingw-w64, tests under wine)"
cmake --preset windows-cross >/dev/null
cmake --build build/windows -j "$jobs"
scripts/on-virtual-desktop.sh scripts/wine-ctest.sh build/windows
