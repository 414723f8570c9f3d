#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the plug-in, installs it into ~/.vst3 and ~/.vst
# and its manual into ~/.local/share/TARVO Audio/Velidor (recorded as the product's "Install
# Folder" in the user's settings store, where the menu's "Open manual" finds it), and loads
# both builds in the test host, which lists their parameters and processes audio.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup_deps.sh

export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD"

#   bash tools/install.sh                  builds in a folder of its own (build/install)
#   bash tools/install.sh <build folder>   installs from a release build already configured with
#                                          the plug-ins and the host (the test command passes
#                                          build/release, so that one build serves both)
if [ $# -gt 0 ]; then
    BUILD=$1
    cache="$BUILD/CMakeCache.txt"
    [ -f "$cache" ] || { echo "ERROR: $BUILD is not a configured build folder" >&2; exit 1; }
    for setting in CMAKE_BUILD_TYPE:STRING=Release TA_BUILD_PLUGIN:BOOL=ON TA_BUILD_HOST:BOOL=ON TA_SANITIZE:STRING=; do
        grep -qx "$setting" "$cache" \
            || { echo "ERROR: $BUILD is not a release build with the plug-ins and the host ($setting)" >&2; exit 1; }
    done
else
    # The test command configures build/release with every option on; this one needs fewer.
    BUILD=build/install
    # (built with GCC, as the test command's release build is)
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_BUILD_TYPE=Release -DTA_SANITIZE= -DTA_BUILD_FUZZ=OFF \
        -DTA_BUILD_PLUGIN=ON -DTA_BUILD_HOST=ON -DTA_BUILD_TESTS=OFF -DTA_BUILD_BENCH=OFF
fi
cmake --build "$BUILD" --target Velidor_VST3 Velidor_VST velidor_manual velidor_install_folder \
    ta_test_host velidor_align_demo

# The build names its plug-ins' paths (VST3_BUNDLE, VST2_MODULE) and the manual (MANUAL_PDF).
source "$BUILD/plugin_paths.sh"
VST3_BUNDLE=$(realpath "$VST3_BUNDLE")
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/TARVO Velidor.vst3"
cp -r "$VST3_BUNDLE" "$HOME/.vst3/TARVO Velidor.vst3"
cp "$VST2_MODULE" "$HOME/.vst/TARVO Velidor.so"
echo "Installed: $HOME/.vst3/TARVO Velidor.vst3 and $HOME/.vst/TARVO Velidor.so"

# The manual in the product's install folder, which the user's hive of the settings store
# records (TA_SETTINGS_HKCU names another hive folder, as for the plug-in).
[ -f "${MANUAL_PDF:-}" ] || { echo "ERROR: the build made no manual (groff missing? bash tools/setup_deps.sh)" >&2; exit 1; }
INSTALL_FOLDER="$HOME/.local/share/TARVO Audio/Velidor"
mkdir -p "$INSTALL_FOLDER"
cp "$MANUAL_PDF" "$INSTALL_FOLDER/Velidor Manual.pdf"
echo "Installed: $INSTALL_FOLDER/Velidor Manual.pdf"
"$BUILD/tools/velidor_install_folder" "$INSTALL_FOLDER"

HOST="$BUILD/tools/ta_test_host/ta_test_host"
echo "== VST3"
"$HOST" --plugin "$HOME/.vst3/TARVO Velidor.vst3" --format vst3 --list
echo "== VST2"
"$HOST" --plugin "$HOME/.vst/TARVO Velidor.so" --format vst --list
echo "== An alignment from start to end (three tracks of one source)"
"$BUILD/tools/velidor_align_demo"
