#!/usr/bin/env bash
# Validates the built plug-ins (VST3 and VST2) with pluginval, the public validator: strictness
# 10 in fixed order, and in randomised order with five seeds, five repeats each. Every run has a
# fresh home folder and settings store of its own; the runs share one display (the caller's, or
# one of tools/xvfb_session.sh) and run side by side.
#
#   bash tools/run_pluginval.sh PLUGINVAL [BUILD_DIR]      (BUILD_DIR: build/release)
#
# The runs spend most of their time waiting (the validator's sleeps and timeouts, editors left
# open), so all twelve run at once unless PLUGINVAL_JOBS says otherwise: on two cores the stage
# takes about two and a half minutes. PLUGINVAL_SEEDS (words) replaces the five seeds ("" for the
# fixed order alone). Prints one line per run (result and seconds) and, for a failed run,
# pluginval's failures and the end of its log; the exit status is 1 when any run failed.
#
# pluginval is a JUCE program built on Debian's JUCE 7.0.5, whose MessageManager::Lock (fixed in
# JUCE 7.0.6) can signal an event of a lock that the locking thread has already left and
# destroyed: the lock's message sets the "done" flag before it signals, and a thread that sees
# the flag first takes the lock without waiting. The validator's VST3 hosting takes that lock
# from its test thread around every text conversion of a parameter, so now and then, on a busy
# machine, pluginval aborts on its own message thread ("pthread_mutex_lock.c:94 ...
# __owner == 0"). Every run therefore goes under gdb when gdb is at hand: a run that stops on a
# signal leaves the backtrace of the thread that got it in its log, and a run whose signalled
# thread was in that lock's code of the pluginval executable itself (not of a plug-in: the
# plug-in's own JUCE is a copy in its file) runs once more, which the run's line says. Anything
# else fails the run.
set -uo pipefail

self=$(realpath "$0")
pluginval=${1:?usage: run_pluginval.sh PLUGINVAL [BUILD_DIR]}
[ -f "$pluginval" ] && [ -x "$pluginval" ] || { echo "ERROR: $pluginval is not an executable pluginval" >&2; exit 2; }
pluginval=$(realpath "$pluginval")
build=$(realpath -m "${2:-$(dirname "$self")/../build/release}")
cd "$(dirname "$self")/.."

# The editor tests need a display: one of our own for all the runs, unless there is one.
if [ -z "${DISPLAY:-}" ]; then
    exec bash tools/xvfb_session.sh bash "$self" "$pluginval" "$build"
fi

artefacts="$build/velidor/Velidor_artefacts/Release"
plugins=("$artefacts/VST3/TARVO Velidor.vst3" "$artefacts/VST/TARVO Velidor.so")
for p in "${plugins[@]}"; do
    [ -e "$p" ] || { echo "ERROR: no plug-in at $p (build the release configuration first)" >&2; exit 2; }
done

# The cases: fixed order, then the seeds (the first three reproduced the VST3 state
# restoration fault; the last two are further orders).
options=("--strictness-level 10")
for seed in ${PLUGINVAL_SEEDS-0x4913d9a 0x2a 0x7f3c1e55 0x5eed1 0xc0ffee}; do
    options+=("--strictness-level 10 --repeat 5 --randomise --random-seed $seed")
done

jobs=${PLUGINVAL_JOBS:-$(( ${#options[@]} * ${#plugins[@]} ))}
results=$(mktemp -d "${TMPDIR:-/tmp}/ta_pluginval.XXXXXX") || exit 1
trap 'rm -rf "$results"' EXIT

# gdb is at hand when it is installed and may trace a program here (a container can forbid it).
gdb_at_hand=false
if command -v gdb >/dev/null; then
    if gdb -q -nx -batch -ex run --args /bin/true 2>&1 | grep -q 'exited normally'; then
        gdb_at_hand=true
    else
        echo "WARNING: gdb cannot run a program here: the runs go without it (no frames of a failed run, no second run)"
    fi
fi

# What gdb does with every run: its exit status, or the frames of the thread a signal stopped
# (between the two marks) and of every other thread.
cat >"$results/gdb" <<'GDB'
set pagination off
set confirm off
set print thread-events off
handle SIGPIPE SIGUSR1 SIGUSR2 nostop noprint pass
run
if $_isvoid ($_exitcode)
  echo \nta-signalled-thread\n
  bt 40
  echo ta-signalled-thread-end\n
  thread apply all bt 25
  kill
else
  printf "\nta-exit-status %d\n", $_exitcode
end
GDB

# signalled_frames LOG: the frames of the thread a signal stopped, with the marks around them.
signalled_frames() {
    sed -n '/^ta-signalled-thread$/,/^ta-signalled-thread-end$/p' "$1"
}

# validate DIR PLUGIN OPTIONS: one pluginval run with the home and settings store of DIR and its
# log in DIR/log (under gdb when it is at hand); prints pluginval's exit status, or "signal"
# when the run stopped on a signal.
validate() {
    local dir=$1 plugin=$2 opts=$3
    rm -rf "${dir:?}/home" "$dir/hkcu" "$dir/hklm" "$dir/out"
    mkdir -p "$dir/home" "$dir/hkcu" "$dir/hklm" "$dir/out"
    local command=("$pluginval")
    $gdb_at_hand && command=(gdb -q -nx -batch -x "$results/gdb" --args "$pluginval")
    # (In the run's folder: a core file never lands in the checkout.)
    # shellcheck disable=SC2086 # the options are words
    (cd "$dir" && HOME="$dir/home" TA_SETTINGS_HKCU="$dir/hkcu" TA_SETTINGS_HKLM="$dir/hklm" \
        "${command[@]}" $opts --timeout-ms 600000 --output-dir "$dir/out" --validate "$plugin" >"$dir/log" 2>&1 </dev/null)
    local status=$?
    if $gdb_at_hand; then
        status=$(sed -n 's/^ta-exit-status \([0-9]*\)$/\1/p' "$dir/log" | tail -n 1)
        [ -n "$status" ] || status=signal
    fi
    echo "$status"
}

# is_validators_lock_fault LOG: the run stopped in the known fault of the validator's own JUCE
# (above): its signalled thread failed to lock a mutex inside MessageManager::Lock::abort of the
# pluginval executable (a frame of a library would end with "from <library>").
is_validators_lock_fault() {
    local frames
    frames=$(signalled_frames "$1")
    grep -q 'pthread_mutex_lock' <<<"$frames" \
        && grep -E ' in juce::MessageManager::Lock::abort\(' <<<"$frames" | grep -vq ' from '
}

# One run: its own home and settings, pluginval's log and a result line in $results/<n>.
run_case() {
    local n=$1 plugin=$2 opts=$3
    local dir="$results/$n" start status note=""
    mkdir -p "$dir"
    start=$(date +%s)
    status=$(validate "$dir" "$plugin" "$opts")
    if [ "$status" != 0 ] && is_validators_lock_fault "$dir/log"; then
        mv "$dir/log" "$dir/first-log"
        note="ran twice: the first run stopped in the validator's own JUCE (MessageManager::Lock, JUCE < 7.0.6)"
        status=$(validate "$dir" "$plugin" "$opts")
    fi
    printf '%s|%s|%s|%s|%s\n' "$status" "$(( $(date +%s) - start ))" "$(basename "$plugin")" "$opts" "$note" >"$dir/result"
}

run() {
    local n=0 start
    start=$(date +%s)
    echo "pluginval $("$pluginval" --version 2>/dev/null | head -n 1): ${#options[@]} cases x ${#plugins[@]} formats, $jobs at once"

    for plugin in "${plugins[@]}"; do
        for opts in "${options[@]}"; do
            while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
            run_case "$n" "$plugin" "$opts" &
            n=$((n + 1))
        done
    done
    wait

    local failed=0 status seconds name opts note
    for ((i = 0; i < n; i++)); do
        IFS='|' read -r status seconds name opts note <"$results/$i/result" || { status=99; seconds="?"; name="?"; opts="?"; note=""; }
        if [ -n "$note" ]; then
            printf 'NOTE  %s  %s: %s\n' "$name" "$opts" "$note"
            signalled_frames "$results/$i/first-log" | head -n 16 | sed 's/^/      | /'
        fi
        if [ "$status" = 0 ]; then
            printf 'PASS  %4ss  %s  %s\n' "$seconds" "$name" "$opts"
        else
            failed=$((failed + 1))
            printf 'FAIL  %4ss  %s  %s  (exit %s)\n' "$seconds" "$name" "$opts" "$status"
            grep -E '^\s*!!!|FAILED' "$results/$i/log" | head -n 20 | sed 's/^/      /'
            # pluginval's last lines, then the signalled thread's frames when it stopped on a signal
            sed '/^ta-signalled-thread$/,$d; /^ta-exit-status /d' "$results/$i/log" | tail -n 15 | sed 's/^/      | /'
            signalled_frames "$results/$i/log" | head -n 30 | sed 's/^/      | /'
        fi
    done

    echo "pluginval: $((n - failed)) of $n runs passed in $(( $(date +%s) - start ))s"
    [ "$failed" = 0 ]
}

run
