#!/usr/bin/env bash
# tools/background_builds.sh with a stand-in build: a build begun in the background runs at the
# lowest priority, and once its stage waits for it every process of it runs at the script's own
# priority, a compile in a process group of its own (as ninja starts them) included. Without the
# right to raise a priority (a user without CAP_SYS_NICE; as root, run with that capability
# dropped) the build is stopped and goes on in the foreground at the script's priority.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ta_background_builds.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

source "$here/tests/tools/checks.sh"

# The script that runs one build through the library (case.sh HERE MODE), at nice 2 above its
# caller (so that the script's own priority is neither 0 nor 19). The stand-in build notes its
# niceness and that of a "compile" it started in a session of its own, then waits (at most
# 30 s) until both run at the script's niceness and ends; stopped, it ends its compile, as
# ninja does. MODE "fails": a build that fails at once.
cat >"$scratch/case.sh" <<'SH'
set -euo pipefail
source "$1/tools/background_builds.sh"
trap stop_background_builds EXIT
niceness() { ps -o ni= -p "$1" | tr -d ' '; }
standin_build() {
    [ "$mode" != fails ] || { echo "broken"; return 4; }
    setsid sleep 600 & local compile=$!
    echo "$compile" >>compiles
    trap 'kill $compile; exit 143' TERM
    echo "build: nice $(niceness $BASHPID), its compile: nice $(niceness $compile)"
    touch noted
    for _ in $(seq 300); do
        if [ "$(niceness $BASHPID)" = "$script_nice" ] && [ "$(niceness $compile)" = "$script_nice" ]; then
            echo "build and compile at nice $script_nice"; kill $compile; return 0
        fi
        sleep 0.1
    done
    echo "never at nice $script_nice"; kill $compile; return 1
}
mode=$2
rm -f noted
begin_build standin standin_build
# (its stage waits for it once it has noted its niceness, or has failed)
for _ in $(seq 600); do [ -e noted ] || [ "$mode" = fails ] && break; sleep 0.1; done
finish_build standin
SH

own=$(nice)
if [ "$own" -gt 16 ]; then
    echo "SKIP: this test runs at nice $own; it needs room below 19"
    exit 0
fi
want=$((own + 2))
cd "$scratch"
# Any compile of the stand-in still running (an ended one may wait unreaped for a while).
compiles_left() {
    local pid
    for pid in $(cat compiles 2>/dev/null); do
        case $(ps -o stat= -p "$pid") in ''|Z*) ;; *) echo "$pid" ;; esac
    done
}

# As a user that may raise priorities: the build in the background is raised.
sleep 30 & probe=$!
if renice -n 19 -p $probe >/dev/null 2>&1 && renice -n "$own" -p $probe >/dev/null 2>&1; then
    out=$(nice -n 2 bash "$scratch/case.sh" "$here" ok 2>&1)
    status=$?
    check "raised: exit status 0" [ "$status" = 0 ]
    check "raised: begun at nice 19, its compile too" [ "$(count '^build: nice 19, its compile: nice 19$')" = 1 ]
    check "raised: build and compile at the script's nice $want, in the background" \
        [ "$(count "^build and compile at nice $want$")" = 1 -a "$(count '^WARNING')" = 0 -a "$(count '^build: ')" = 1 ]
else
    echo "note: this user may not raise priorities; only the case without that right runs"
fi
kill $probe; wait $probe 2>/dev/null

# Without the right: a warning, the background build stopped (its compile with it), and the
# build run again in the foreground at the script's niceness.
drop=()
[ "$(id -u)" != 0 ] || drop=(setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice)
out=$(nice -n 2 "${drop[@]}" bash "$scratch/case.sh" "$here" ok 2>&1)
status=$?
check "not allowed: exit status 0" [ "$status" = 0 ]
check "not allowed: warned" [ "$(count '^WARNING: the standin build cannot run at this run.s priority')" = 1 ]
check "not allowed: begun at nice 19, then in the foreground at nice $want" \
    [ "$(count '^build: nice 19, its compile: nice 19$')" = 1 -a "$(count "^build: nice $want, its compile: nice $want$")" = 1 \
      -a "$(count "^build and compile at nice $want$")" = 1 ]
check "no compile left running" [ -z "$(compiles_left)" ]

# A build that fails: finish_build says so and exits 1.
out=$(bash "$scratch/case.sh" "$here" fails 2>&1)
status=$?
check "failed build: exit status 1, named" [ "$status" = 1 -a "$(count '^the standin build failed \(exit status 4\)$')" = 1 ]

finish_checks
