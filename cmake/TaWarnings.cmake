# Warnings of our own sources. Every target that compiles a source of this checkout is compiled
# with -Wall -Wextra, and with TA_WARNINGS_AS_ERRORS (on by default) a warning in it fails the
# build: a new warning cannot scroll past unseen in a long build log, in the release build or in
# the sanitizer builds. JUCE is not ours to warn about: its module sources are compiled with -w
# (its libraries, ta_juce_library_settings; the plug-in targets, which hold nothing but JUCE's
# wrapper sources), and its headers are included as system headers, as GCC's and the system's are.
#
# ta_apply_own_warnings(), called once at the end of the top-level CMakeLists.txt, finds those
# targets itself (a source under the checkout, not under a build folder), so a target added
# later gets the same warnings without a line of its own. What such a target compiles from the
# build folder is generated (JUCE's binary data of our images) and is compiled with -w. A target
# that also links one of JUCE's module targets would compile JUCE's sources with our warnings:
# configuring stops there.
option(TA_WARNINGS_AS_ERRORS "A warning in our own sources fails the build" ON)

set(TA_OWN_WARNINGS -Wall -Wextra -Wno-deprecated-declarations)

function(_ta_targets_below dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        _ta_targets_below("${sub}" below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The target's sources that are ours (in the checkout, not in the build folder inside it) in
# 'own', and those generated into the build folder in 'generated'.
function(_ta_sources_by_kind target own generated)
    set(own_sources)
    set(generated_sources)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(src ${sources})
        if(src MATCHES "^\\$<")    # $<TARGET_OBJECTS:...>: compiled by the target that owns them
            continue()
        endif()
        get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${dir}")
        string(FIND "${path}/" "${PROJECT_SOURCE_DIR}/" in_checkout)
        string(FIND "${path}/" "${PROJECT_BINARY_DIR}/" in_build)
        if(in_build EQUAL 0)
            list(APPEND generated_sources "${src}")
        elseif(in_checkout EQUAL 0)
            list(APPEND own_sources "${src}")
        endif()
    endforeach()
    set(${own} ${own_sources} PARENT_SCOPE)
    set(${generated} ${generated_sources} PARENT_SCOPE)
endfunction()

function(ta_apply_own_warnings)
    set(flags ${TA_OWN_WARNINGS})
    if(TA_WARNINGS_AS_ERRORS)
        list(APPEND flags -Werror)
    endif()
    _ta_targets_below("${PROJECT_SOURCE_DIR}" targets)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        _ta_sources_by_kind(${target} own generated)
        if(NOT own)
            continue()
        endif()
        get_target_property(links ${target} LINK_LIBRARIES)
        foreach(link ${links})
            if(link MATCHES "^juce::juce_" AND NOT link MATCHES "^juce::juce_recommended_")
                message(FATAL_ERROR "${target} compiles sources of ours and links ${link}, whose sources would be "
                                    "compiled with our warnings: link ta_juce_modules instead, or keep JUCE's "
                                    "sources in a target of their own (cmake/TaWarnings.cmake)")
            endif()
        endforeach()
        # (first: a target's own -Wno-... after them still counts, for clang too)
        target_compile_options(${target} BEFORE PRIVATE ${flags})
        if(generated)
            set_property(SOURCE ${generated} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -w)
        endif()
    endforeach()
endfunction()
