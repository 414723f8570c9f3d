# Builds that begin in the background beside the test stages before their own (sourced by
# tools/run_tests.sh). A build begins at the lowest CPU priority (nice 19): it takes only the
# time those stages leave idle (the tests that take turns on the screen wait on frames). When
# its own stage waits for it, it runs at the script's own priority again: at nice 19 beside
# other work of the machine it would get a few per cent of a core. Its output goes to a log
# that its own stage prints; a run that stops early stops it too.
#
#   begin_build NAME COMMAND...   NAME's log is build/NAME.log
#   finish_build NAME             raises it, waits for it, prints its log; exits 1 when it failed
#   stop_background_builds        stops every build still running (for the script's exit)
#
# Raising a priority (a lower niceness) needs root or CAP_SYS_NICE. Without that, a build
# that its stage waits for is stopped and goes on in the foreground at the script's priority
# (what it built stays built; the compiles it was running start again).

background_builds=()
# The script's own niceness: what a build its stage waits for runs at.
script_nice=$(nice)

# The process ids of the tree below PID, PID included. (Ninja starts every compile in a process
# group of its own: the build's process group alone would miss the compilers.)
process_tree() {
    ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2 }
        END {
            tree[root] = 1
            do {
                added = 0
                for (p in parent) if (!(p in tree) && (parent[p] in tree)) { tree[p] = 1; added = 1 }
            } while (added)
            for (p in tree) print p
        }'
}

# raise_build PID: every thread of every process of the build at PID to the script's niceness.
# Fails when that is not allowed. Processes started meanwhile by a parent not yet raised keep
# its niceness: each pass raises what the last one missed.
raise_build() {
    local pid=$1 pass threads
    if ! renice -n "$script_nice" -p "$pid" >/dev/null 2>&1; then
        # (not allowed, unless the build has ended meanwhile)
        case $(ps -o stat= -p "$pid" 2>/dev/null) in ''|Z*) return 0 ;; *) return 1 ;; esac
    fi
    for pass in 1 2 3 4 5 6 7 8 9 10; do
        threads=$(ps -L -o lwp=,ni= -p "$(process_tree "$pid" | paste -sd, -)" 2>/dev/null \
                  | awk -v n="$script_nice" '$2 != "-" && $2 > n { print $1 }')
        [ -n "$threads" ] || return 0
        # (a process that ended since is no failure)
        renice -n "$script_nice" -p $threads >/dev/null 2>&1 || true
    done
}

# stop_build PID: ends the build's process group (ninja then ends the compiles it started) and
# waits until none of it is left.
stop_build() {
    local pid=$1 waited
    kill -- "-$pid" 2>/dev/null || return 0
    for waited in $(seq 600); do
        kill -0 -- "-$pid" 2>/dev/null || break
        sleep 0.1
    done
    wait "$pid" 2>/dev/null || true
}

stop_background_builds() {
    local pid
    for pid in "${background_builds[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}

begin_build() {   # begin_build NAME COMMAND...
    local name=$1; shift
    mkdir -p build
    echo "(the $name build begins beside the next stages, at the lowest priority: build/$name.log)"
    set -m      # (its own process group, which stop_background_builds can stop whole)
    ( renice -n 19 -p "$BASHPID" >/dev/null; echo "begun at ${SECONDS}s of the run"; "$@" ) \
        > "build/$name.log" 2>&1 &
    set +m
    background_builds+=($!)
    eval "build_pid_$name=$!"
    eval "build_command_$name=\$(printf '%q ' \"\$@\")"
}

finish_build() {  # finish_build NAME
    local name=$1 pid command status=0
    eval "pid=\$build_pid_$name; command=\$build_command_$name"
    if raise_build "$pid"; then
        echo "(the $name build runs at this run's priority, nice $script_nice, from ${SECONDS}s of the run)"
        wait "$pid" || status=$?
    else
        echo "WARNING: the $name build cannot run at this run's priority (nice $script_nice) in the background:"
        echo "WARNING: raising a process's priority needs root or CAP_SYS_NICE. It is stopped and goes on here."
        stop_build "$pid"
        { echo "(stopped at ${SECONDS}s of the run; goes on in the foreground at nice $script_nice)"
          eval "$command"; } >> "build/$name.log" 2>&1 || status=$?
    fi
    cat "build/$name.log"
    echo "(ended at ${SECONDS}s of the run)"
    [ "$status" = 0 ] || { echo "the $name build failed (exit status $status)"; exit 1; }
}
