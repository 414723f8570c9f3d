#!/usr/bin/env bash
# Checks the direction of includes between the framework's subsystems and the product:
#  - no framework source includes a product header (velidor/...);
#  - a framework subsystem includes only its own and lower subsystems, in the order
#      core < platform < processor < fft < analysis/base < opengl < controls < analysis;
#  - the analysis base (palettes, peak hold, meter bands) includes only core and JUCE;
#  - the product's engine (velidor/ outside velidor/editor/) includes no drawing, control or
#    display code;
#  - no source includes through "..";
#  - no framework or product source starts a std::thread: the process's end refuses the thread
#    starts that go through pthread_create, not the C++ library's own (TaJoinableThread).
# Prints every offending line and exits 1 when there is one.
# (One grep over every source and one awk pass over its lines: it runs in well under a second.)
set -uo pipefail
cd "$(dirname "$0")/.."

find ./ta_juce_helpers ./velidor -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) | sort \
    | tr '\n' '\0' \
    | xargs -0 -r grep -Hn '^[[:space:]]*#[[:space:]]*include' /dev/null \
    | awk -v levels="core platform processor fft analysis/base opengl controls analysis" '
    BEGIN {
        n = split(levels, names, " ")
        for (i = 1; i <= n; i++) level[names[i]] = i - 1
        # Subsystems that may include only one of the lower ones (besides themselves).
        only["analysis/base"] = "core"
        fail = 0
    }
    function level_of(name) { return (name in level) ? level[name] : -1 }
    # The subsystem of a path below ta_juce_helpers/: its first folder, or analysis/base.
    function subsystem_of(path) {
        if (path ~ /^analysis\/base\//) return "analysis/base"
        sub(/\/.*/, "", path)
        return path
    }
    function report(where, what) { print where ": " what; fail = 1 }
    {
        # <file>:<line number>:<text>
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        num = rest; sub(/:.*/, "", num)
        text = substr(rest, length(num) + 2)

        rel = file; sub(/^\.\//, "", rel)
        top = rel; sub(/\/.*/, "", top)
        own_level = -1; engine = 0; sub_name = ""
        if (top == "ta_juce_helpers") {
            sub_name = subsystem_of(substr(rel, length("ta_juce_helpers/") + 1))
            own_level = level_of(sub_name)
        } else if (top == "velidor") {
            if (rel !~ /^velidor\/editor\//) engine = 1
        }

        if (!match(text, /^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]*[>"]/)) next
        inc = substr(text, 1, RLENGTH - 1); sub(/^[^<"]*[<"]/, "", inc)
        if (inc == "") next
        where = rel ":" num

        if (index(inc, "../")) { report(where, "includes through '\''..'\'': " inc); next }
        if (top == "ta_juce_helpers") {
            if (inc ~ /^velidor\//) { report(where, "framework includes product header " inc); next }
            if (inc ~ /^ta_juce_helpers\//) {
                other = subsystem_of(substr(inc, length("ta_juce_helpers/") + 1))
                other_level = level_of(other)
                if (other_level < 0)
                    report(where, "unknown framework folder in " inc)
                else if (other_level > own_level)
                    report(where, sub_name " (level " own_level ") includes higher subsystem " other ": " inc)
                else if ((sub_name in only) && other != sub_name && other != only[sub_name])
                    report(where, sub_name " may include only " only[sub_name] " and JUCE: " inc)
            }
        } else if (engine) {
            if (inc ~ /^(ta_juce_helpers\/(opengl|controls|analysis)|velidor\/editor)\//)
                report(where, "the product'\''s engine includes GUI code " inc)
        }
    }
    END {
        if (fail == 0) print "include directions: ok"
        exit fail
    }'
includes=$?

# A std::thread made (a declaration, a temporary or a container of them) outside comments; not
# std::thread::id nor std::this_thread.
threads=$(find ./ta_juce_helpers ./velidor -type f \( -name '*.h' -o -name '*.cpp' \) | sort \
    | xargs -r awk '
    FNR == 1 { inComment = 0 }
    {
        line = $0; code = ""
        while (line != "") {
            if (inComment) {
                at = index(line, "*/"); if (at == 0) { line = ""; break }
                line = substr(line, at + 2); inComment = 0
            } else {
                block = index(line, "/*"); slashes = index(line, "//")
                if (slashes > 0 && (block == 0 || slashes < block)) { code = code substr(line, 1, slashes - 1); line = ""; break }
                if (block == 0) { code = code line; line = ""; break }
                code = code substr(line, 1, block - 1); line = substr(line, block + 2); inComment = 1
            }
        }
        if (code ~ /std::thread([^:_a-z]|$)/) { f = FILENAME; sub(/^\.\//, "", f); print f ":" FNR ": starts a std::thread (TaJoinableThread starts one the process end can refuse)" }
    }')
if [ -n "$threads" ]; then
    echo "$threads"
    exit 1
fi
exit $includes
