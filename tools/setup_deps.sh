#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with (Debian 12, as root), and
# what the installed plug-in uses: groff makes the user manual's PDF at build time, xdg-open
# (xdg-utils) opens the manual and web links from the plug-in's menu; the validator stage runs
# pluginval under gdb (tools/run_pluginval.sh).
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source fst-dev libgtest-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libxcb1-dev libxtst-dev libgl-dev libcurl4-openssl-dev libssl-dev libc-ares-dev
    libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
    clang libclang-rt-14-dev lld
    xvfb x11-utils libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core
    libfftw3-dev
    groff xdg-utils
    gdb
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# JUCE's sources carry __DATE__/__TIME__; let ccache hit on them anyway, and on sources that
# use a precompiled header (the clang builds).
ccache --set-config=sloppiness=pch_defines,time_macros,include_file_mtime,include_file_ctime >/dev/null 2>&1 || true
ccache --set-config=max_size=8G >/dev/null 2>&1 || true
