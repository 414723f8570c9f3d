#!/usr/bin/env bash
# Builds and runs the whole test suite:
#  1. release build: unit tests, plug-ins (VST3, VST2) loaded through the test host;
#  2. clang with AddressSanitizer and UndefinedBehaviorSanitizer: unit tests and bounded fuzzing
#     of every reader of outside input;
#  3. ThreadSanitizer: the threaded stress tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup_deps.sh

JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
# Paths below the checkout are hashed relative to it, so a fresh clone reuses the cache.
export CCACHE_BASEDIR="$PWD"

step() { echo; echo "=== $*"; }

step "include directions"
bash tools/check_includes.sh

step "release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$JOBS"
step "release tests"
ctest --test-dir build/release -j "$JOBS" --output-on-failure --timeout 600

step "address + undefined sanitizers (clang), with fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTA_SANITIZE="address;undefined" -DTA_BUILD_FUZZ=ON \
    -DTA_BUILD_PLUGIN=OFF -DTA_BUILD_HOST=OFF -DTA_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan -j "$JOBS" --output-on-failure --timeout 900 -LE slow

step "fuzzing (${FUZZ_SECONDS}s per target)"
for fuzzer in build/asan/tests/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer"); name=${name#fuzz_}
    corpus_seed="tests/fuzz/corpus/$name"
    work=$(mktemp -d)
    [ -d "$corpus_seed" ] && cp -r "$corpus_seed"/. "$work"/ 2>/dev/null || true
    echo "-- $name"
    ASAN_OPTIONS=detect_leaks=1 "$fuzzer" "$work" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 2>&1 | tail -n 4
    rm -rf "$work"
done

step "thread sanitizer: stress tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DTA_SANITIZE=thread \
    -DTA_BUILD_PLUGIN=OFF -DTA_BUILD_HOST=OFF -DTA_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$JOBS" --target ta_unit_tests
TSAN_SUPP=""
[ -f tests/tsan.supp ] && TSAN_SUPP=" suppressions=$PWD/tests/tsan.supp"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1$TSAN_SUPP" \
    ctest --test-dir build/tsan -j "$JOBS" --output-on-failure --timeout 900 -R 'Stress'

step "all test stages passed"
