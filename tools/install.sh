#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the plug-in, installs it into ~/.vst3 and ~/.vst
# and loads both builds in the test host, which lists their parameters and processes audio.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup_deps.sh

export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD"

# A build folder of its own: the test command configures build/release with every option on.
BUILD=build/install
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTA_SANITIZE= -DTA_BUILD_FUZZ=OFF \
    -DTA_BUILD_PLUGIN=ON -DTA_BUILD_HOST=ON -DTA_BUILD_TESTS=OFF -DTA_BUILD_BENCH=OFF
cmake --build "$BUILD" --target Velidor_VST3 Velidor_VST ta_test_host velidor_align_demo

# The build names its plug-ins' paths (VST3_BUNDLE, VST2_MODULE).
source "$BUILD/plugin_paths.sh"
VST3_BUNDLE=$(realpath "$VST3_BUNDLE")
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/TARVO Velidor.vst3"
cp -r "$VST3_BUNDLE" "$HOME/.vst3/TARVO Velidor.vst3"
cp "$VST2_MODULE" "$HOME/.vst/TARVO Velidor.so"
echo "Installed: $HOME/.vst3/TARVO Velidor.vst3 and $HOME/.vst/TARVO Velidor.so"

HOST="$BUILD/tools/ta_test_host/ta_test_host"
echo "== VST3"
"$HOST" --plugin "$HOME/.vst3/TARVO Velidor.vst3" --format vst3 --list
echo "== VST2"
"$HOST" --plugin "$HOME/.vst/TARVO Velidor.so" --format vst --list
echo "== An alignment from start to end (three tracks of one source)"
"$BUILD/tools/velidor_align_demo"
