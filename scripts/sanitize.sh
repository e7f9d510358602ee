#!/usr/bin/env bash
# Builds the game and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them there: the headless suite, the long
# soak included (in build-asan/), then the tests of the real window, sound and
# data (in build-asan-desktop/; they need a display, as scripts/test gives
# them); then, when clang is on the machine, builds the fuzz targets and runs
# each for a short while on a copy of its seed corpus. Exits non-zero on any
# failure or sanitizer report.
#   TARVOLO_FUZZ_SECONDS  seconds per fuzz target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# shellcheck disable=SC2086
tarvolo_install_missing $TARVOLO_PACKAGES libgtest-dev googletest clang libclang-rt-14-dev

jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

# Leaks count as failures; the first report stops the program.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_SANITIZE=ON \
    -DTARVOLO_GAME=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 1800)

# The real game's own tests. The software rasterizer's driver is unloaded
# before leaks are checked, so its allocations at exit cannot be told from
# ours, and its compiler frees with the other form of delete: those two checks
# are off here (the headless suite above keeps leak checking for the game
# code); every other check stays on.
cmake -S . -B build-asan-desktop -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOLO_SANITIZE=ON >/dev/null
cmake --build build-asan-desktop -j"$jobs"
for dir in tests/window tests/e2e tests/install bench tools/art tools/sound; do
    [ -d "build-asan-desktop/$dir" ] || continue
    (cd "build-asan-desktop/$dir" &&
        ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0:abort_on_error=1 \
            ctest --output-on-failure -j"$jobs" --timeout 1800)
done

if ! command -v clang++ >/dev/null 2>&1; then
    echo "sanitize: clang++ not found, fuzz targets skipped"
    exit 0
fi
scripts/fuzz-long "${TARVOLO_FUZZ_SECONDS:-60}" --fresh
