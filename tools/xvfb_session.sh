#!/usr/bin/env bash
# Runs a command with a display of its own: starts Xvfb (-noreset, no window manager: as bare as
# a headless host's or render machine's X server), runs the command with DISPLAY and
# LIBGL_ALWAYS_SOFTWARE=1 set, and ends only the server it started. Nothing is made on the
# server first: the window manager's atoms JUCE's windows use are made by the framework itself
# (ta_juce_helpers/platform/TaJuceWindowManagerAtoms.h), as on a user's bare server.
#
#   bash tools/xvfb_session.sh [--own-server] [--server-option <option>]... <command> [args...]
#   exit status: the command's
#
# Inside a session already (TA_XVFB_SESSION and DISPLAY set) the command runs on that display,
# unless --own-server asks for a fresh server of its own (a test that must meet a server no
# client has used before), or --server-option gives the server an option of Xvfb's (a server
# unlike the shared one: "-extension GLX" as two options makes one without the GLX extension),
# which implies a server of its own.
set -uo pipefail

own_server=0
server_options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --own-server)    own_server=1; shift ;;
        --server-option) [ $# -ge 2 ] || { echo "$0: --server-option needs an option" >&2; exit 2; }
                         own_server=1; server_options+=("$2"); shift 2 ;;
        *)               break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--own-server] [--server-option <option>]... <command> [args...]" >&2; exit 2; }

# Inside a session already (CI starts one around the whole test run): just run the command.
if [ "$own_server" = 0 ] && [ -n "${TA_XVFB_SESSION:-}" ] && [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
command -v Xvfb >/dev/null || { echo "ERROR: Xvfb is missing (bash tools/setup_deps.sh)" >&2; exit 1; }

# A free display number: the server says (-displayfd) which one it took, once it accepts
# clients; a server that could not have the number (another session took it meanwhile) ends
# without saying, and the next number is tried.
log=$(mktemp /tmp/xvfb_session_log.XXXXXX) || exit 1
said=$(mktemp /tmp/xvfb_session_fd.XXXXXX) || exit 1
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -f "$log" "$said"
}
trap cleanup EXIT

display=
number=99
for _ in $(seq 1 50); do
    while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do
        number=$((number + 1))
    done
    : >"$said"
    Xvfb ":${number}" -screen 0 1280x1024x24 -noreset -nolisten tcp -displayfd 3 "${server_options[@]}" 3>"$said" >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 200); do
        if [ "$(head -n 1 "$said")" = "$number" ]; then display=":${number}"; break; fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$display" ] && break
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    number=$((number + 1))
done
if [ -z "$display" ]; then
    echo "ERROR: Xvfb did not start" >&2
    cat "$log" >&2
    exit 1
fi

DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 TA_XVFB_SESSION=1 "$@"
