#!/usr/bin/env bash
# The fuzz targets' seeds (tests/fuzz/corpus/<name>/, copied into a scratch folder by the fuzz
# stage): each folder belongs to a fuzz target, and every seed has a name that says what it
# shows. What libFuzzer writes (inputs named by the SHA-1 of their bytes; crash-, leak-,
# timeout-, oom- and slow-unit- files) belongs in a folder outside the checkout (docs/ci.md,
# "Fuzzing by hand").
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/tests/tools/checks.sh"

out=$(for dir in "$here"/tests/fuzz/corpus/*/; do
          name=$(basename "$dir")
          [ -f "$here/tests/fuzz/fuzz_$name.cpp" ] || echo "tests/fuzz/corpus/$name: no tests/fuzz/fuzz_$name.cpp"
      done)
check "every seed folder belongs to a fuzz target" [ -z "$out" ]

out=$(find "$here/tests/fuzz/corpus" -type f | sed "s|^$here/||" \
      | grep -E '/([0-9a-f]{40}|(crash|leak|timeout|oom|slow-unit)-[^/]*)$')
check "no seed is named as libFuzzer names what it writes (keep a seed that shows something under a name that says what)" [ -z "$out" ]

finish_checks
