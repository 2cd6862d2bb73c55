#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, the whole program instrumented
# (AddressSanitizer + UBSan + coverage), and runs each one for the given number
# of seconds from its seed corpus in fuzz/corpus. New inputs go to
# build/fuzz/corpus, never into the repository; a finding stops the run with the
# input saved under build/fuzz/findings.
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 300)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
build=build/fuzz
targets=(fuzz-signed-document fuzz-base64 fuzz-version-name fuzz-ready-record fuzz-prefs fuzz-catalogue fuzz-x11-properties fuzz-desktop-entry fuzz-sway-tree)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "== Fuzzing skipped: clang++ is not installed"
  exit 0
fi

echo "== Fuzzing (clang, libFuzzer + AddressSanitizer + UBSan), ${seconds} s per target"
mkdir -p "$(dirname "$build")"
cmake --preset fuzz >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
if ! grep -q '^NIVORA_HAVE_LIBFUZZER:INTERNAL=1' "$build/CMakeCache.txt"; then
  echo "== Fuzzing skipped: clang's libFuzzer runtime does not link (package libclang-rt-14-dev)"
  exit 0
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$build/findings"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  log="$build/$target.log"
  mkdir -p "$corpus"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target-" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
    result="no finding"
  else
    result="FINDING (see $log and $build/findings)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  units=$(find "$corpus" -type f | wc -l)
  printf '%-22s %12s runs  %-20s corpus %6s  %s\n' "$target" "${runs:-?}" "${coverage:-cov: ?}" "$units" "$result"
done
exit $status
