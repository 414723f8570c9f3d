#!/usr/bin/env bash
# Times CI (`bash .ci/run`) the way its budget is set: on a fresh clone, optionally pinned to
# a few cores and with an empty compiler cache, and prints the wall time of every stage.
#
#   bash tools/ci_timing.sh [--cores LIST] [--cold] [--branch NAME] [--dir DIR]
#
#   --cores LIST   pin the run to these cores (taskset, e.g. 0,1); JOBS is then their number
#   --cold         an empty compiler cache (a new CCACHE_DIR inside DIR) and no pluginval kept from
#                  an earlier run (a new TA_TOOLS_CACHE inside DIR); otherwise the usual ones
#   --branch NAME  the branch to clone (default: the one checked out here)
#   --dir DIR      where the clone goes (default: a new folder under /tmp); kept afterwards, with
#                  a link to the shared tools beside this checkout (../shared) beside the clone
#
# The whole log is DIR/ci.log, each line led by the seconds since the start; the table at its
# end (printed by tools/run_tests.sh) holds every stage's wall time. Exit status: the run's.
# The budget: 40 minutes for `--cores 0,1 --cold` (docs/ci.md).
set -uo pipefail
cd "$(dirname "$0")/.."

cores=""; cold=0; branch=$(git rev-parse --abbrev-ref HEAD); dir=""
while [ $# -gt 0 ]; do
    case "$1" in
        --cores)  cores=$2; shift 2 ;;
        --cold)   cold=1; shift ;;
        --branch) branch=$2; shift 2 ;;
        --dir)    dir=$2; shift 2 ;;
        *) echo "usage: $0 [--cores LIST] [--cold] [--branch NAME] [--dir DIR]" >&2; exit 2 ;;
    esac
done
[ -n "$dir" ] || dir=$(mktemp -d /tmp/ci_timing.XXXXXX)
mkdir -p "$dir"
[ ! -e "$dir/clone" ] || { echo "ERROR: $dir/clone exists already" >&2; exit 2; }

git clone -q --branch "$branch" "$PWD" "$dir/clone" || exit 1
# CI finds the shared tools (pluginval's sources) beside the checkout: the clone gets the ones
# beside this checkout.
if [ -d ../shared ] && [ ! -e "$dir/shared" ]; then
    ln -s "$(realpath ../shared)" "$dir/shared"
fi
commit=$(git -C "$dir/clone" rev-parse --short HEAD)

env_run=(env CI=true)
if [ "$cold" = 1 ]; then
    # (a new machine: nothing in the compiler cache, and no pluginval kept from an earlier run)
    mkdir -p "$dir/ccache" "$dir/tools-cache"
    env_run+=(CCACHE_DIR="$dir/ccache" TA_TOOLS_CACHE="$dir/tools-cache")
fi
pin=()
if [ -n "$cores" ]; then
    count=$(taskset -c "$cores" nproc)
    env_run+=(JOBS="$count")
    pin=(taskset -c "$cores")
fi

echo "ci timing: $branch ($commit) in $dir/clone, cores ${cores:-all}, compiler cache $([ "$cold" = 1 ] && echo empty || echo as it is)"
start=$SECONDS
(
    cd "$dir/clone"
    "${env_run[@]}" "${pin[@]}" bash .ci/run 2>&1 < /dev/null
) | {
    while IFS= read -r line; do printf '%6d %s\n' $((SECONDS - start)) "$line"; done
} > "$dir/ci.log"
status=${PIPESTATUS[0]}
total=$((SECONDS - start))

# The stage table that tools/run_tests.sh printed last, after the build of pluginval that
# .ci/run makes before it (or keeps from an earlier run).
grep -m 1 'pluginval built in' "$dir/ci.log" | cut -c8- || true
sed -n '/=== wall time per stage/,$p' "$dir/ci.log" | cut -c8-
printf 'ci timing: exit status %d, %d:%02d in all (.ci/run, with its package check and display)\n' \
    "$status" $((total / 60)) $((total % 60))
exit "$status"
