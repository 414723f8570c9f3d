# ta_unity_build(<target>)
#
# The target's sources compiled in batches (CMake's unity builds): most of a source's compile
# time with GCC is JUCE's headers, which a batch parses once for all its sources (figures in
# docs/ci.md). Sources of one target share a translation unit: names at namespace scope
# (anonymous namespaces and `static` included) must be unique within the target, which the
# build shows at once. Only the framework's and the product's libraries are batched: JUCE's
# module sources are unity files of their own and do not combine, and test sources repeat
# helper names in their anonymous namespaces (and some bring Xlib's macros).
# TA_UNITY_BUILD=OFF compiles every source alone (to check that each includes what it uses).
option(TA_UNITY_BUILD "Compile our targets' sources in batches" ON)
set(TA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

function(ta_unity_build target)
    if(TA_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TA_UNITY_BATCH_SIZE})
    endif()
endfunction()
