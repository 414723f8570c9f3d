#!/usr/bin/env bash
# tools/run_pluginval.sh with a stand-in validator: how a run's end is judged. The stand-in is a
# small program compiled here; a mode file beside it says what every run of it does:
#   ok            exits with 0
#   exit3         exits with 3
#   lock-once     the first run of a case fails a mutex lock inside a function named as JUCE's
#                 juce::MessageManager::Lock::abort in its own executable (glibc's assertion,
#                 as pluginval's own JUCE 7.0.5 does), the second exits with 0
#   lock-always   every run does that
#   lock-in-lib   the same failure, in a function of that name in a shared library
#   other-abort   the first run of a case aborts elsewhere, the second exits with 0
# Only the validator's own lock fault gives a second run, and only when gdb may trace.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ta_run_pluginval.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

command -v gdb >/dev/null || { echo "FAIL: gdb is needed (tools/setup_deps.sh installs it)"; exit 1; }

# The stand-in and its library, each with the fault (in the library hidden, so that the
# library's own copy runs there).
cat >"$scratch/fault.h" <<'CPP'
#include <pthread.h>
namespace juce { struct MessageManager { struct Lock { void abort() const; }; }; }
// A mutex whose lock word is free while its owner field is not: what a destroyed and reused
// mutex looks like to glibc, which asserts on it.
__attribute__ ((noinline, visibility (FAULT_VISIBILITY))) void juce::MessageManager::Lock::abort() const
{
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    m.__data.__owner = 12345;
    pthread_mutex_lock (&m);
}
CPP
cat >"$scratch/lib.cpp" <<'CPP'
#define FAULT_VISIBILITY "hidden"
#include "fault.h"
extern "C" __attribute__ ((visibility ("default"))) void libraryLockFault() { juce::MessageManager::Lock().abort(); }
CPP
cat >"$scratch/standin.cpp" <<'CPP'
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pthread.h>
#include <string>
#include <unistd.h>
#define FAULT_VISIBILITY "default"
#include "fault.h"
extern "C" void libraryLockFault();
__attribute__ ((noinline)) void somewhereElse() { std::abort(); }

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], "--version") == 0)
        return std::puts ("stand-in"), 0;

    std::string mode;
    std::ifstream (std::string (MODE_FILE)) >> mode;
    // The case's folder holds its home: a mark there tells a second run of the case.
    const std::string mark = std::string (std::getenv ("HOME")) + "/../ran";
    const bool first = access (mark.c_str(), F_OK) != 0;
    std::ofstream (mark, std::ios::app) << "run\n";
    std::ofstream (std::string (RUNS_FILE), std::ios::app) << "run\n";
    std::puts ("Starting tests in: pluginval / Fuzz parameters...");
    std::fflush (stdout);

    if (mode == "exit3") return 3;
    if (mode == "lock-always" || (mode == "lock-once" && first)) juce::MessageManager::Lock().abort();
    if (mode == "lock-in-lib") libraryLockFault();
    if (mode == "other-abort" && first) somewhereElse();
    return 0;
}
CPP
g++ -O0 -shared -fPIC -o "$scratch/libstandin.so" "$scratch/lib.cpp" \
    && g++ -O0 -DMODE_FILE="\"$scratch/mode\"" -DRUNS_FILE="\"$scratch/runs\"" -o "$scratch/pluginval" "$scratch/standin.cpp" \
           -L"$scratch" -lstandin -Wl,-rpath,"$scratch" -lpthread \
    || { echo "FAIL: the stand-in did not build"; exit 1; }

# The plug-ins the script looks for (never loaded by the stand-in).
artefacts="$scratch/build/velidor/Velidor_artefacts/Release"
mkdir -p "$artefacts/VST3/TARVO Velidor.vst3" "$artefacts/VST"
touch "$artefacts/VST/TARVO Velidor.so"

source "$here/tests/tools/checks.sh"

# Two cases (the fixed order and one seed) for each of the two plug-ins: four runs.
# mode  exit  PASS lines  NOTE lines  runs of the stand-in
cases=(
    "ok           0  4  0  4"
    "exit3        1  0  0  4"
    "lock-once    0  4  4  8"
    "lock-always  1  0  4  8"
    "lock-in-lib  1  0  0  4"
    "other-abort  1  0  0  4"
)
for row in "${cases[@]}"; do
    read -r mode want_status want_pass want_note want_runs <<<"$row"
    echo "$mode" >"$scratch/mode"
    : >"$scratch/runs"
    out=$(cd "$here" && DISPLAY=:ta-stand-in PLUGINVAL_SEEDS=0x2a bash tools/run_pluginval.sh "$scratch/pluginval" "$scratch/build" 2>&1)
    status=$?
    check "$mode: exit status $want_status" [ "$status" = "$want_status" ]
    check "$mode: $want_pass runs pass" [ "$(count '^PASS ')" = "$want_pass" ]
    check "$mode: $want_note runs ran twice" [ "$(count '^NOTE .*ran twice')" = "$want_note" ]
    case $mode in
        exit3) check "$mode: the status is named" [ "$(count '^FAIL .*\(exit 3\)$')" = 4 ] ;;
        lock-always|lock-in-lib|other-abort)
            check "$mode: a signal is named, with the thread's frames" \
                [ "$(count '^FAIL .*\(exit signal\)$')" = 4 -a "$(count '^ +\| #[0-9]+ ')" -gt 4 ] ;;
    esac
    check "$mode: the stand-in ran $want_runs times" [ "$(wc -l <"$scratch/runs")" = "$want_runs" ]
done

# A gdb that may not trace (a container that forbids it): the runs go without it, and the
# validator's fault is then an ordinary failure.
mkdir -p "$scratch/no-trace"
printf '#!/bin/sh\necho "ptrace: Operation not permitted."\nexit 1\n' >"$scratch/no-trace/gdb"
chmod +x "$scratch/no-trace/gdb"
for row in "ok 0 4" "lock-once 1 0"; do
    read -r mode want_status want_pass <<<"$row"
    echo "$mode" >"$scratch/mode"
    out=$(cd "$here" && PATH="$scratch/no-trace:$PATH" DISPLAY=:ta-stand-in PLUGINVAL_SEEDS=0x2a \
          bash tools/run_pluginval.sh "$scratch/pluginval" "$scratch/build" 2>&1)
    status=$?
    check "no tracing, $mode: warned, exit status $want_status, $want_pass runs pass, none twice" \
        [ "$status" = "$want_status" -a "$(count '^WARNING: gdb cannot run')" = 1 \
          -a "$(count '^PASS ')" = "$want_pass" -a "$(count '^NOTE ')" = 0 ]
done

finish_checks
