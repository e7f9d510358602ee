#!/usr/bin/env bash
# Builds the game and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-asan/, headless only) and runs the whole
# suite there, the long soak included; then, when clang is on the machine,
# builds the fuzz targets and runs each for a short while on a copy of its
# seed corpus. Exits non-zero on any failure or sanitizer report.
#   TARVOLO_FUZZ_SECONDS  seconds per fuzz target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# shellcheck disable=SC2086
tarvolo_install_missing $TARVOLO_PACKAGES clang libclang-rt-14-dev

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

# Leaks count as failures; the first report stops the program.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_SANITIZE=ON \
    -DTARVOLO_GAME=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 1800)

if ! command -v clang++ >/dev/null 2>&1; then
    echo "sanitize: clang++ not found, fuzz targets skipped"
    exit 0
fi
scripts/fuzz-long "${TARVOLO_FUZZ_SECONDS:-60}" --fresh
