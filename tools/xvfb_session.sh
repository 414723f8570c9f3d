#!/usr/bin/env bash
# Runs a command with a display of its own: starts Xvfb (-noreset, so that atoms interned
# here outlive their clients), interns the window-manager atoms JUCE looks up without creating
# them (a bare server has none, and a JUCE window would then fail with BadAtom), runs the
# command with DISPLAY and LIBGL_ALWAYS_SOFTWARE=1 set, and ends only the server it started.
#
#   bash tools/xvfb_session.sh <command> [args...]     exit status: the command's
set -uo pipefail

[ $# -gt 0 ] || { echo "usage: $0 <command> [args...]" >&2; exit 2; }

# Inside a session already (CI starts one around the whole test run): just run the command.
if [ -n "${TA_XVFB_SESSION:-}" ] && [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
command -v Xvfb >/dev/null || { echo "ERROR: Xvfb is missing (bash tools/setup_deps.sh)" >&2; exit 1; }
command -v xprop >/dev/null || { echo "ERROR: xprop is missing (bash tools/setup_deps.sh)" >&2; exit 1; }

# A free display number.
number=99
while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do
    number=$((number + 1))
done
display=":${number}"

Xvfb "$display" -screen 0 1280x1024x24 -noreset -nolisten tcp >/tmp/xvfb_session_${number}.log 2>&1 &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -f "/tmp/xvfb_session_${number}.log"
}
trap cleanup EXIT

ready=0
for _ in $(seq 1 100); do
    if xdpyinfo -display "$display" >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$ready" != 1 ]; then
    echo "ERROR: Xvfb did not start on $display" >&2
    cat "/tmp/xvfb_session_${number}.log" >&2
    exit 1
fi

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

DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 TA_XVFB_SESSION=1 "$@"
