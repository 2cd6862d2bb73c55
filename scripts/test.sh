#!/usr/bin/env bash
# Installs what is needed, builds both toolchains and runs every test:
# natively under AddressSanitizer and UBSan, then the Windows build under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

echo "== Linux (g++, AddressSanitizer + UBSan)"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DNIVORA_WERROR=ON
cmake --build build/linux -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/linux --output-on-failure -j "$jobs"

scripts/fuzz.sh 30  # each reader's fuzz target for 30 s, when clang's libFuzzer is there

echo "== Windows (mingw-w64, tests under wine)"
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIVORA_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
cmake --build build/windows -j "$jobs"
scripts/wine-ctest.sh build/windows
