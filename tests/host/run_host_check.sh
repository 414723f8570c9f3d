#!/bin/sh
# Runs the test host (the arguments are the host and its options) with a fresh home folder and
# a fresh settings store, and removes them afterwards, so that each run starts like a first run
# on a new machine and never touches the real home or machine-wide folders.
#
# No display: the host must work without one. With --display as the first argument the
# display is kept (editor checks open windows; run inside tools/xvfb_session.sh), and a run
# without one fails at once.
set -u

keep_display=0
if [ "${1:-}" = "--display" ]; then
    keep_display=1
    shift
fi

if [ "$keep_display" = 1 ] && [ -z "${DISPLAY:-}" ]; then
    echo "ERROR: this check needs a display: run it inside tools/xvfb_session.sh (DISPLAY is not set)"
    exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ta_host_check.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

mkdir -p "$scratch/home" "$scratch/hkcu" "$scratch/hklm" || exit 1

if [ "$keep_display" = 0 ]; then
    unset DISPLAY WAYLAND_DISPLAY
fi
HOME="$scratch/home" \
TA_SETTINGS_HKCU="$scratch/hkcu" \
TA_SETTINGS_HKLM="$scratch/hklm" \
    "$@"
