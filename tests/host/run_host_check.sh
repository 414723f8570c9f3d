#!/bin/sh
# Runs the test host (the arguments are the host and its options) with a fresh
# home folder and a fresh settings store, and removes them afterwards, so that
# each run starts like a first run on a new machine and never touches the real
# home or machine-wide folders. No display: the host must work without one.
# With --keep-display first, the run keeps the caller's display (the checks of
# what the plug-in does on an X display without a window manager).
set -u

keep_display=0
if [ "${1:-}" = "--keep-display" ]; then
    keep_display=1
    shift
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ta_host_check.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

mkdir -p "$scratch/home" "$scratch/hkcu" "$scratch/hklm" || exit 1

[ "$keep_display" = 1 ] || unset DISPLAY
unset WAYLAND_DISPLAY
HOME="$scratch/home" \
TA_SETTINGS_HKCU="$scratch/hkcu" \
TA_SETTINGS_HKLM="$scratch/hklm" \
    "$@"
