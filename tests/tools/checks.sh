# The checks of the script tests, sourced by each: a case sets `out` to what it printed, then
# checks conditions on it; the script ends with `finish_checks`.

failures=0
# check WHAT CONDITION...: the condition holds, else the output is shown.
check() {
    local what=$1; shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what"; sed 's/^/    /' <<<"$out"
        failures=$((failures + 1))
    fi
}
# count PATTERN: the lines of the output that match the extended regular expression.
count() { grep -c -E -- "$1" <<<"$out"; }
# Reports and gives the status of the whole script.
finish_checks() {
    [ "$failures" = 0 ] && echo "all cases passed"
    [ "$failures" = 0 ]
}
