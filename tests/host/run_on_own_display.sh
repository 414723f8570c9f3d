#!/usr/bin/env bash
# Runs a command on an X server of its own, started with options of the caller's (a display
# without the GLX extension: -extension GLX), also inside a display session: Xvfb (-noreset,
# 1280x1024x24, no TCP) on a display number it picks itself (-displayfd), the window-manager
# atoms that JUCE looks up without creating them interned (a bare server has none, and a JUCE
# window would then fail with BadAtom), the command run with DISPLAY set to it; then only that
# server is ended.
#
#   bash tests/host/run_on_own_display.sh [--server-option <option>]... -- <command> [args...]
#   exit status: the command's (1 when the server did not start)
set -uo pipefail

server_options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --server-option) server_options+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) echo "usage: $0 [--server-option <option>]... -- <command> [args...]" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--server-option <option>]... -- <command> [args...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "ERROR: Xvfb is missing (bash tools/setup_deps.sh)" >&2; exit 1; }
command -v xprop >/dev/null || { echo "ERROR: xprop is missing (bash tools/setup_deps.sh)" >&2; exit 1; }

folder=$(mktemp -d "${TMPDIR:-/tmp}/ta_own_display.XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp "${server_options[@]}" \
    3>"$folder/number" >"$folder/server.log" 2>&1 &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server writes its display number once it accepts clients.
number=""
for _ in $(seq 1 200); do
    number=$(head -n 1 "$folder/number" 2>/dev/null)
    [ -n "$number" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$number" ]; then
    echo "ERROR: Xvfb ${server_options[*]} did not start" >&2
    cat "$folder/server.log" >&2
    exit 1
fi
display=":$number"

atoms=(
    WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE
    _NET_WM_PING _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO
    _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS _NET_WORKAREA
    _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_CLOSE _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_MAXIMIZE_HORZ
    _NET_WM_ACTION_MAXIMIZE_VERT _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MOVE _NET_WM_ACTION_FULLSCREEN
    _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE
)
# Setting and removing a property on the root window interns its name.
for atom in "${atoms[@]}"; do
    xprop -display "$display" -root -f "$atom" 32c -set "$atom" 0 >/dev/null 2>&1 \
        && xprop -display "$display" -root -remove "$atom" >/dev/null 2>&1 \
        || { echo "ERROR: cannot intern $atom on $display" >&2; exit 1; }
done

echo "On an X server of its own: $display (Xvfb ${server_options[*]})"
DISPLAY="$display" "$@"
