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
# takes about two and a half minutes. Prints one line per run (result and seconds) and, for a
# failed run, pluginval's failures and the end of its log; the exit status is 1 when any run
# failed.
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
for seed in 0x4913d9a 0x2a 0x7f3c1e55 0x5eed1 0xc0ffee; do
    options+=("--strictness-level 10 --repeat 5 --randomise --random-seed $seed")
done

jobs=${PLUGINVAL_JOBS:-$(( ${#options[@]} * ${#plugins[@]} ))}
results=$(mktemp -d "${TMPDIR:-/tmp}/ta_pluginval.XXXXXX") || exit 1
trap 'rm -rf "$results"' EXIT

# One run: its own home and settings, pluginval's log and a result line in $results/<n>.
run_case() {
    local n=$1 plugin=$2 opts=$3
    local dir="$results/$n" start status
    mkdir -p "$dir/home" "$dir/hkcu" "$dir/hklm" "$dir/out"
    start=$(date +%s)
    # shellcheck disable=SC2086 # the options are words
    HOME="$dir/home" TA_SETTINGS_HKCU="$dir/hkcu" TA_SETTINGS_HKLM="$dir/hklm" \
        "$pluginval" $opts --timeout-ms 600000 --output-dir "$dir/out" --validate "$plugin" >"$dir/log" 2>&1
    status=$?
    printf '%s|%s|%s|%s\n' "$status" "$(( $(date +%s) - start ))" "$(basename "$plugin")" "$opts" >"$dir/result"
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

    local failed=0 status seconds name opts
    for ((i = 0; i < n; i++)); do
        IFS='|' read -r status seconds name opts <"$results/$i/result" || { status=99; seconds=?; name=?; opts=?; }
        if [ "$status" = 0 ]; then
            printf 'PASS  %4ss  %s  %s\n' "$seconds" "$name" "$opts"
        else
            failed=$((failed + 1))
            printf 'FAIL  %4ss  %s  %s  (exit %s)\n' "$seconds" "$name" "$opts" "$status"
            grep -E '^\s*!!!|FAILED' "$results/$i/log" | head -n 20 | sed 's/^/      /'
            tail -n 15 "$results/$i/log" | sed 's/^/      | /'
        fi
    done

    echo "pluginval: $((n - failed)) of $n runs passed in $(( $(date +%s) - start ))s"
    [ "$failed" = 0 ]
}

run
