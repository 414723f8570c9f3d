#!/usr/bin/env bash
# Builds pluginval (the public validator, a tool CI tests with: never part of the project) from
# the unmodified source tarball of the shared tools, the way this project builds: clang, lld,
# -O1 (it validates; its own speed hardly shows in a run, its build time does), the compiler
# cache. The result is kept under a name made from everything that goes into it, outside the
# checkout, so later runs (and fresh clones) reuse it like the compiler cache.
#
#   bash tools/build_pluginval.sh SOURCE_DIR [CACHE_DIR]
#
#   SOURCE_DIR  the folder holding pluginval-*-src.tar.gz (e.g. ../shared/tools/pluginval)
#   CACHE_DIR   where built validators are kept (default: $TA_TOOLS_CACHE, else
#               ~/.cache/tarvo-ci)
#
# Prints the path of the pluginval binary as its last line (nothing else goes to stdout); the
# build's own output goes to a log beside it. Exit status 1 when it does not build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

source_dir=$(realpath "${1:?usage: build_pluginval.sh SOURCE_DIR [CACHE_DIR]}")
cache_dir=$(realpath -m "${2:-${TA_TOOLS_CACHE:-$HOME/.cache/tarvo-ci}}")
tarballs=("$source_dir"/pluginval-*-src.tar.gz)
[ -f "${tarballs[0]}" ] && [ ${#tarballs[@]} = 1 ] \
    || { echo "ERROR: no single pluginval-*-src.tar.gz in $source_dir" >&2; exit 1; }
tarball=${tarballs[0]}
# The VST2 interface it is built against: the project's own header shim (as the plug-in is).
vst2_sdk="$here/cmake/vst2sdk"

compile=(-O1 -DNDEBUG)
# The key: this script, the tarball, the VST2 headers, the compiler and the packages it builds
# against. Anything else makes a new build in a new folder.
key=$( { cat "$0" "$tarball" "$vst2_sdk"/pluginterfaces/vst2.x/*.h
         clang++ --version
         dpkg-query -W juce-modules-source fst-dev 2>/dev/null || true; } | sha256sum | cut -c1-16)
out="$cache_dir/pluginval-$key"

if "$out/pluginval" --version >/dev/null 2>&1; then
    echo "$out/pluginval"
    exit 0
fi

work="$out/work"
rm -rf "$work"; mkdir -p "$work"
log="$work/build.log"
echo "building pluginval from $tarball into $out (log: $log)" >&2
tar -xzf "$tarball" -C "$work"
src=$(find "$work" -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' | head -n 1)
[ -n "$src" ] || { echo "ERROR: $tarball holds no CMake project" >&2; exit 1; }

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # (relative paths inside the unpacked sources, so a rebuild in another folder hits)
    export CCACHE_BASEDIR="$work"
fi
# -w: its JUCE's warning flags under clang are thousands of lines about code that is not ours.
if ! VST2_SDK_DIR="$vst2_sdk" cmake -S "$src" -B "$work/build" -G Ninja "${launcher[@]}" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS_RELEASE="${compile[*]}" -DCMAKE_CXX_FLAGS_RELEASE="${compile[*]}" \
        -DCMAKE_C_FLAGS=-w -DCMAKE_CXX_FLAGS=-w -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
        > "$log" 2>&1 \
   || ! cmake --build "$work/build" -j "${JOBS:-$(nproc)}" >> "$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "ERROR: pluginval did not build (log: $log)" >&2
    exit 1
fi

binary=$(find "$work/build" -type f -name pluginval -perm -u+x | head -n 1)
[ -n "$binary" ] || { echo "ERROR: the build left no pluginval binary (log: $log)" >&2; exit 1; }
cp "$binary" "$out/pluginval"
"$out/pluginval" --version >&2
# The sources and objects are not needed any more (the compiler cache keeps what it keeps).
rm -rf "$work/build" "$src"
echo "$out/pluginval"
