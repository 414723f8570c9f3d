#!/bin/sh
# Runs the test host (the arguments are the host and its options) with a fresh
# home folder and a fresh settings store, and removes them afterwards, so that
# each run starts like a first run on a new machine and never touches the real
# home or machine-wide folders. No display: the host must work without one.
set -u

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ta_host_check.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

mkdir -p "$scratch/home" "$scratch/hkcu" "$scratch/hklm" || exit 1

unset DISPLAY WAYLAND_DISPLAY
HOME="$scratch/home" \
TA_SETTINGS_HKCU="$scratch/hkcu" \
TA_SETTINGS_HKLM="$scratch/hklm" \
    "$@"
