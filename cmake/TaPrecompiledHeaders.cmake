# ta_precompile_juce_headers(<target> [TESTS])
#
# JUCE's module headers (and GoogleTest's, with TESTS) precompiled instead of parsed again by
# every source: most of a framework or test source's compile time is those headers. Clang only:
# its precompiled headers are small and load lazily, so a source of ours compiles about three
# times faster with one (the sanitizer builds). GCC's are a dump of its whole heap (about
# 290 MB for these headers) that every source maps in: measured slower than no precompiled
# header at all, so GCC builds (release, install) go without. Figures in docs/ci.md.
#
# The header is compiled twice per build, not once per target: once for our libraries
# (ta_pch_libraries) and once for the test binaries (ta_pch_tests), which every library and
# every test binary reuse. Clang takes a header only where it was compiled with the same
# language settings (position-independent code or executable, visibility, sanitizers), which is
# what makes these two kinds; the donor of each kind is a target of its own with the common
# definitions of its kind (a target may add definitions of its own, never give one another
# value).
#
# A target whose sources (and the headers beside them) include no JUCE header gets none.
# Sources with compile options or definitions of their own (-mavx2, -fno-math-errno...) cannot
# use a header compiled without them, so they are left out (checked when the target's folder
# has been read, since those properties are usually set after the target is made).
option(TA_PRECOMPILE_HEADERS "Precompile JUCE's headers, one header per kind of target (clang builds)" ON)

set(TA_PCH_JUCE_HEADERS)
foreach(module ${TA_JUCE_MODULES})
    string(REPLACE "juce::" "" module "${module}")
    list(APPEND TA_PCH_JUCE_HEADERS "<${module}/${module}.h>")
endforeach()

function(ta_precompile_juce_headers target)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
    if(NOT TA_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
    # Only targets whose code uses JUCE: a precompiled header is included into every source,
    # and sources written without JUCE stay so (the FFT engine is also linked alone, into a
    # module without JUCE, and a JUCE header would make it need JUCE's symbols).
    set(uses_juce FALSE)
    get_target_property(target_dir ${target} SOURCE_DIR)
    foreach(src ${sources})
        if(NOT IS_ABSOLUTE "${src}")
            set(src "${target_dir}/${src}")
        endif()
        get_filename_component(src_dir "${src}" DIRECTORY)
        file(GLOB neighbours "${src_dir}/*.h")
        foreach(file "${src}" ${neighbours})
            file(STRINGS "${file}" juce_include REGEX "^[ \t]*#[ \t]*include[ \t]*<juce_" LIMIT_COUNT 1)
            if(juce_include)
                set(uses_juce TRUE)
                break()
            endif()
        endforeach()
        if(uses_juce)
            break()
        endif()
    endforeach()
    if(NOT uses_juce)
        return()
    endif()

    if(ARG_TESTS)
        set(donor ta_pch_tests)
    else()
        set(donor ta_pch_libraries)
    endif()
    if(NOT TARGET ${donor})
        _ta_pch_donor(${donor} ${ARG_TESTS})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    # (a deferred call reads its arguments when it runs: the target's name goes in as text)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _ta_pch_leave_out_own_flags [[${target}]])")
endfunction()

function(_ta_pch_leave_out_own_flags target)
    get_target_property(sources ${target} SOURCES)
    foreach(src ${sources})
        foreach(prop COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS)
            get_source_file_property(value "${src}" ${prop})
            if(value)
                set_source_files_properties("${src}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
                break()
            endif()
        endforeach()
    endforeach()
endfunction()

# The donor of one kind: a target that only compiles the header, made the way that kind is made
# (ta_framework_library; ta_add_test_binary in tests/CMakeLists.txt).
function(_ta_pch_donor donor tests)
    set(source "${CMAKE_BINARY_DIR}/${donor}.cpp")
    if(tests)
        file(WRITE "${source}" "// Compiles the precompiled header of the test binaries.\nint main() { return 0; }\n")
        add_executable(${donor} "${source}")
        target_link_libraries(${donor} PRIVATE ta_juce_modules GTest::gtest)
        target_precompile_headers(${donor} PRIVATE ${TA_PCH_JUCE_HEADERS} "<gtest/gtest.h>")
    else()
        file(WRITE "${source}" "// Compiles the precompiled header of our libraries.\n")
        add_library(${donor} STATIC "${source}")
        target_link_libraries(${donor} PRIVATE ta_juce_modules)
        set_target_properties(${donor} PROPERTIES
            VISIBILITY_INLINES_HIDDEN TRUE CXX_VISIBILITY_PRESET hidden)
        target_precompile_headers(${donor} PRIVATE ${TA_PCH_JUCE_HEADERS})
    endif()
    # Without a time stamp inside, a header compiled again is the same file, so the compiler
    # cache (sloppiness pch_defines,time_macros) hits on the sources that use it.
    target_compile_options(${donor} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()
