# ta_unity_build(<target>)
#
# The target's sources compiled in batches (CMake's unity builds): most of a source's compile
# time with GCC is JUCE's headers, which a batch parses once for all its sources (figures in
# docs/ci.md). Sources of one target share a translation unit: names at namespace scope
# (anonymous namespaces and `static` included) must be unique within the target, which the
# build shows at once. JUCE's module sources are unity files of their own and are never
# batched (only our targets call this).
# TA_UNITY_BUILD=OFF compiles every source alone (to check that each includes what it uses).
option(TA_UNITY_BUILD "Compile our targets' sources in batches" ON)
set(TA_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a unity build")

function(ta_unity_build target)
    if(NOT TA_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TA_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC warns about a class with a member or base from an anonymous namespace in an
        # included file: every test fixture of a batch's second source on. The batch is the
        # only translation unit that sees them.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    # A source that includes Xlib's headers stays alone: their macros (None, Status, Bool...)
    # break the JUCE code of the sources after it.
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_dir ${target} SOURCE_DIR)
    foreach(src ${sources})
        set(path "${src}")
        if(NOT IS_ABSOLUTE "${path}")
            set(path "${target_dir}/${path}")
        endif()
        if(EXISTS "${path}")
            file(STRINGS "${path}" xlib REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/" LIMIT_COUNT 1)
            if(xlib)
                set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endif()
    endforeach()
endfunction()
