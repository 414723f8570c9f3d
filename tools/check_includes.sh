#!/usr/bin/env bash
# Checks the direction of includes between the framework's subsystems and the product:
#  - no framework source includes a product header (velidor/...);
#  - a framework subsystem includes only its own and lower subsystems, in the order
#      core < platform < processor < fft < analysis/base < opengl < controls < analysis;
#  - the analysis base (palettes, peak hold, meter bands) includes only core and JUCE;
#  - the product's engine (velidor/ outside velidor/editor/) includes no drawing, control or
#    display code;
#  - no source includes through "..".
# Prints every offending line and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

levels=(core platform processor fft analysis/base opengl controls analysis)

# The subsystem of a path below ta_juce_helpers/: its first folder, or analysis/base.
subsystem_of() {
    case "$1" in
        analysis/base/*) echo analysis/base ;;
        *) echo "${1%%/*}" ;;
    esac
}

# Subsystems that may include only some of the lower ones (besides themselves).
may_include_only() {
    case "$1" in
        analysis/base) echo core ;;
        *) echo '*' ;;
    esac
}
level_of() {
    local i
    for i in "${!levels[@]}"; do
        [ "${levels[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

fail=0
report() { echo "$1: $2"; fail=1; }

while IFS= read -r file; do
    rel=${file#./}
    top=${rel%%/*}
    own_level=-1; engine=0
    if [ "$top" = ta_juce_helpers ]; then
        sub=$(subsystem_of "${rel#ta_juce_helpers/}")
        own_level=$(level_of "$sub")
    elif [ "$top" = velidor ]; then
        case "$rel" in velidor/editor/*) ;; *) engine=1 ;; esac
    fi
    while IFS= read -r line; do
        inc=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^>"]*\)[>"].*/\1/p' <<<"${line#*:}")
        [ -n "$inc" ] || continue
        case "$inc" in *../*) report "$rel:${line%%:*}" "includes through '..': $inc"; continue ;; esac
        if [ "$top" = ta_juce_helpers ]; then
            case "$inc" in velidor/*) report "$rel:${line%%:*}" "framework includes product header $inc"; continue ;; esac
            case "$inc" in
                ta_juce_helpers/*)
                    other=$(subsystem_of "${inc#ta_juce_helpers/}")
                    other_level=$(level_of "$other")
                    allowed=$(may_include_only "$sub")
                    if [ "$other_level" -lt 0 ]; then
                        report "$rel:${line%%:*}" "unknown framework folder in $inc"
                    elif [ "$other_level" -gt "$own_level" ]; then
                        report "$rel:${line%%:*}" "$sub (level $own_level) includes higher subsystem $other: $inc"
                    elif [ "$allowed" != '*' ] && [ "$other" != "$sub" ] && [ "$other" != "$allowed" ]; then
                        report "$rel:${line%%:*}" "$sub may include only $allowed and JUCE: $inc"
                    fi ;;
            esac
        elif [ "$engine" = 1 ]; then
            case "$inc" in
                ta_juce_helpers/opengl/*|ta_juce_helpers/controls/*|ta_juce_helpers/analysis/*|velidor/editor/*)
                    report "$rel:${line%%:*}" "the product's engine includes GUI code $inc" ;;
            esac
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
done < <(find ./ta_juce_helpers ./velidor -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) | sort)

if [ "$fail" = 0 ]; then
    echo "include directions: ok"
fi
exit "$fail"
