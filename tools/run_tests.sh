#!/usr/bin/env bash
# Builds and runs the whole test suite:
#  0. include directions between the framework's subsystems and the product;
#  1. release build (GCC, the product's compiler): unit tests, plug-ins (VST3, VST2) loaded through the test host, demo;
#     then, when PLUGINVAL names a pluginval binary, the public validator on both plug-ins
#     (tools/run_pluginval.sh; .ci/run builds one and sets it);
#  2. clang with AddressSanitizer and UndefinedBehaviorSanitizer: unit tests and bounded
#     fuzzing of every reader of outside input;
#  3. ThreadSanitizer: the threaded stress tests.
# The sanitizer builds begin in the background beside the test stages before their own (at the
# lowest priority: they take what those stages leave idle); their stages wait for what is left,
# which then runs at the script's own priority (tools/background_builds.sh).
# Every ctest stage runs with a display (tools/xvfb_session.sh: Xvfb with Mesa's software GL)
# for the OpenGL tests (CTest label "display").
# Every stage configures every option it relies on, and a ctest stage that runs no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup_deps.sh

JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# A miss compiles once, without a separate preprocessor run (the compiler's dependency file
# tells ccache what was included): most of a cold run's sources are misses.
export CCACHE_DEPEND=1
# Paths below the checkout are hashed relative to it, so a fresh clone reuses the cache.
export CCACHE_BASEDIR="$PWD"

# Every stage's wall time, printed at the end of the run (also when a stage fails).
stage_names=(); stage_seconds=(); stage=""; stage_start=$SECONDS; run_start=$SECONDS
end_stage() {
    [ -n "$stage" ] || return 0
    stage_names+=("$stage"); stage_seconds+=($((SECONDS - stage_start))); stage=""
}
print_stage_times() {
    end_stage
    echo; echo "=== wall time per stage (JOBS=$JOBS, $(nproc) cores available)"
    local i
    for i in "${!stage_names[@]}"; do
        printf '%5d:%02d  %s\n' $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60)) "${stage_names[i]}"
    done
    local total=$((SECONDS - run_start))
    printf '%5d:%02d  total\n' $((total / 60)) $((total % 60))
}
# The sanitizer builds begin in the background beside the test stages before their own, at the
# lowest priority, and run at this script's priority once their own stage waits for them
# (begin_build, finish_build).
source tools/background_builds.sh
on_exit() {
    stop_background_builds
    print_stage_times
}
trap on_exit EXIT
step() { end_stage; stage="$*"; stage_start=$SECONDS; echo; echo "=== $*"; }
# ctest that fails when it selects no test, with a display for the OpenGL tests.
run_ctest() { bash tools/xvfb_session.sh ctest --no-tests=error --output-on-failure -j "$JOBS" "$@"; }
# The release build is the product's (GCC, as tools/install.sh builds it). The sanitizer builds
# are clang builds: libFuzzer needs clang, and JUCE's headers precompiled once per target and
# lld make them much faster (docs/ci.md). A build folder configured before with another
# compiler is configured again from scratch by CMake.
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

step "include directions"
bash tools/check_includes.sh

step "release build"
cmake -S . -B build/release -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
    -DTA_SANITIZE= -DTA_BUILD_FUZZ=OFF \
    -DTA_BUILD_PLUGIN=ON -DTA_BUILD_HOST=ON -DTA_BUILD_TESTS=ON -DTA_BUILD_BENCH=ON >/dev/null
cmake --build build/release -j "$JOBS"

# The sanitizer build begins beside the release tests, the validator and the install stage.
asan_build() {
    cmake -S . -B build/asan -G Ninja "${clang[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DTA_SANITIZE="address;undefined" -DTA_BUILD_FUZZ=ON -DTA_BUILD_TESTS=ON \
        -DTA_BUILD_PLUGIN=OFF -DTA_BUILD_HOST=OFF -DTA_BUILD_BENCH=OFF >/dev/null
    cmake --build build/asan -j "$JOBS"
}
begin_build asan asan_build

step "release tests"
run_ctest --test-dir build/release --timeout 600

if [ -n "${PLUGINVAL:-}" ]; then
    step "pluginval on the release build's plug-ins (VST3 and VST2, fixed and randomised orders)"
    bash tools/run_pluginval.sh "$PLUGINVAL" build/release
else
    step "pluginval: skipped (PLUGINVAL names no pluginval binary; see README)"
fi

step "the install command, into a scratch home, from the release build"
scratch_home=$(mktemp -d)
# (the README's first command as a user runs it, given the release build above instead of a
# second build of the same plug-ins)
# (the compiler cache stays where it is)
CCACHE_DIR=$(ccache -k cache_dir) HOME="$scratch_home" bash tools/install.sh build/release
[ -f "$scratch_home/.vst3/TARVO Velidor.vst3/Contents/x86_64-linux/TARVO Velidor.so" ] \
    && [ -f "$scratch_home/.vst/TARVO Velidor.so" ] || { echo "install left no plug-ins in $scratch_home"; exit 1; }
# The installed plug-in's menu opens the installed manual ("Open manual" through XTest; a fake
# opener of the check's own records what it got; the machine's hive in the scratch home too).
manual="$scratch_home/.local/share/TARVO Audio/Velidor/Velidor Manual.pdf"
HOME="$scratch_home" TA_SETTINGS_HKLM="$scratch_home/hklm" TA_INSTALLED_MANUAL="$manual" \
    bash tools/xvfb_session.sh build/release/tools/ta_test_host/ta_test_host \
    --plugin "$scratch_home/.vst3/TARVO Velidor.vst3" --format vst3 --check editor_manual \
    --artefacts build/release/host_artefacts
rm -rf "$scratch_home"

step "address + undefined sanitizers (clang): build, with fuzz targets (the rest of it)"
finish_build asan

# The thread sanitizer's build begins beside the address sanitizer's tests and the fuzzing.
# Only the test binaries that hold stress tests (target ta_stress_tests).
tsan_build() {
    cmake -S . -B build/tsan -G Ninja "${clang[@]}" -DCMAKE_BUILD_TYPE=Release -DTA_SANITIZE=thread \
        -DTA_BUILD_FUZZ=OFF -DTA_BUILD_TESTS=ON \
        -DTA_BUILD_PLUGIN=OFF -DTA_BUILD_HOST=OFF -DTA_BUILD_BENCH=OFF >/dev/null
    cmake --build build/tsan -j "$JOBS" --target ta_stress_tests
}
begin_build tsan tsan_build

step "address + undefined sanitizers: tests"
# (tests/sanitizers/lsan.supp: leaks inside JUCE's GL context and the GL driver.)
# intercept_tls_get_addr=0: clang 14's leak checker reads the thread-local block of a library
# loaded at run time (the GL driver, LLVM) as glibc 2.19 laid it out, so a block that malloc
# happened to place 16 bytes into a page is read as a header, and its own thread crashes on
# the made-up range at exit ("Tracer caught signal 11", after every test passed). Those blocks
# are heap blocks reachable from the thread's vector of them, so they are still scanned.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/sanitizers/lsan.supp":print_suppressions=0 \
    run_ctest --test-dir build/asan --timeout 900

step "fuzzing (${FUZZ_SECONDS}s per target, $JOBS at a time)"
fuzzers=(build/asan/tests/fuzz_*)
[ -x "${fuzzers[0]}" ] || { echo "no fuzz targets were built"; exit 1; }
# Each target runs on a core of its own for its full time; their reports are printed in order.
fuzz_work=$(mktemp -d)
fuzz_one() {
    local fuzzer=$1 name=$2 work="$fuzz_work/$2"
    mkdir -p "$work/corpus"
    if [ -d "tests/fuzz/corpus/$name" ]; then cp -r "tests/fuzz/corpus/$name"/. "$work/corpus"/; fi
    if ASAN_OPTIONS=detect_leaks=1 "$fuzzer" "$work/corpus" -max_total_time="$FUZZ_SECONDS" \
        -print_final_stats=1 > "$work/log" 2>&1; then
        echo 0 > "$work/status"
    else
        echo "exit status $?" > "$work/status"
    fi
}
fuzz_names=(); fuzz_pids=()
# (counted by their own process ids: the thread sanitizer's build runs in the background too)
fuzz_running() {
    local pid n=0
    for pid in "${fuzz_pids[@]}"; do ! kill -0 "$pid" 2>/dev/null || n=$((n + 1)); done
    echo "$n"
}
for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer"); name=${name#fuzz_}
    while [ "$(fuzz_running)" -ge "$JOBS" ]; do sleep 1; done
    fuzz_one "$fuzzer" "$name" &
    fuzz_pids+=($!)
    fuzz_names+=("$name")
done
wait "${fuzz_pids[@]}" || true
fuzz_failed=()
for name in "${fuzz_names[@]}"; do
    echo "-- $name"
    if [ "$(cat "$fuzz_work/$name/status" 2>/dev/null)" = 0 ]; then
        tail -n 4 "$fuzz_work/$name/log"
    else
        tail -n 60 "$fuzz_work/$name/log"
        fuzz_failed+=("$name")
    fi
done
rm -rf "$fuzz_work"
[ ${#fuzz_failed[@]} -eq 0 ] || { echo "fuzzing found faults in: ${fuzz_failed[*]}"; exit 1; }

step "thread sanitizer (clang): build (the rest of it)"
finish_build tsan

step "thread sanitizer: stress tests"
# Mesa's llvmpipe renders on threads of its own that synchronise in ways TSan cannot see:
# LP_NUM_THREADS=0 makes it rasterise on the calling (render) thread.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" LP_NUM_THREADS=0 \
    run_ctest --test-dir build/tsan --timeout 900 -R 'Stress'

end_stage
echo; echo "=== all test stages passed"
