#!/usr/bin/env bash
# cmake/TaWarnings.cmake on a small project of its own: a warning in a source of the project
# fails the build, and names it; the same warning in a source outside the project (as JUCE's
# module sources are), in one generated into the build folder (as JUCE's binary data is), in a
# target of ours or not, or in a header of a system include folder (as JUCE's headers are
# included) does not; TA_WARNINGS_AS_ERRORS=OFF leaves a warning a warning; a target of ours
# that links one of JUCE's module targets stops configuring.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ta_own_warnings.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
source "$here/tests/tools/checks.sh"

mkdir -p "$scratch/project" "$scratch/outside"
unused='int f() { int unused = 0; return 1; }'
echo "$unused" >"$scratch/project/warns.cpp"
echo "$unused" >"$scratch/outside/outside.cpp"
echo "inline $unused" >"$scratch/outside/outside.h"
printf '#include <outside.h>\nint g() { return f(); }\n' >"$scratch/project/clean.cpp"
cat >"$scratch/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(OwnWarnings CXX)
include("$here/cmake/TaWarnings.cmake")
file(WRITE "\${CMAKE_BINARY_DIR}/generated.cpp" "$unused\n")
add_library(own_clean STATIC clean.cpp "\${CMAKE_BINARY_DIR}/generated.cpp")
target_include_directories(own_clean SYSTEM PRIVATE "$scratch/outside")
add_library(own_warns STATIC warns.cpp)
add_library(outside STATIC "$scratch/outside/outside.cpp")
add_library(generated STATIC "\${CMAKE_BINARY_DIR}/generated.cpp")
if(MIXED)
    add_library(juce_stand_in INTERFACE)
    add_library(juce::juce_stand_in ALIAS juce_stand_in)
    target_link_libraries(own_clean PRIVATE juce::juce_stand_in)
endif()
ta_apply_own_warnings()
CMAKE

# configure FOLDER ARGS...; build FOLDER TARGET: output in 'out', status in 'status'.
configure() { local dir=$1; shift; out=$(cmake -S "$scratch/project" -B "$scratch/project/$dir" "$@" 2>&1); status=$?; }
build() { out=$(cmake --build "$scratch/project/$1" --target "$2" 2>&1); status=$?; }

configure build
check "configured" [ "$status" = 0 ]
build build own_warns
check "a warning in our source fails the build, named" [ "$status" != 0 -a "$(count 'warns\.cpp.*(error|warning).*unused')" -ge 1 ]
# (own_clean: a system header's warning and a generated source's, in a target of ours)
for target in own_clean outside generated; do
    build build $target
    check "$target: built without an error" [ "$status" = 0 -a "$(count 'error')" = 0 ]
done

configure lenient -DTA_WARNINGS_AS_ERRORS=OFF
build lenient own_warns
check "TA_WARNINGS_AS_ERRORS=OFF: built, the warning shown" [ "$status" = 0 -a "$(count 'warns\.cpp.*warning.*unused')" -ge 1 ]

configure mixed -DMIXED=ON
check "our target linking a JUCE module target: configuring stops, naming both" \
    [ "$status" != 0 -a "$(count 'own_clean compiles sources of ours and links juce::juce_stand_in')" = 1 ]

finish_checks
