# ta_framework_library(<target> SOURCES <files...> DEPENDS <targets...>)
#
# One framework subsystem folder as one static library. Sources are relative to the folder;
# DEPENDS names the lower subsystems it may use (edges only point down; tools/check_includes.sh
# checks the same order on the sources). A folder without sources yet is an interface target,
# so that higher folders can already name it.
function(ta_framework_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${target} STATIC ${ARG_SOURCES})
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
        set_target_properties(${target} PROPERTIES
            VISIBILITY_INLINES_HIDDEN TRUE CXX_VISIBILITY_PRESET hidden)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            # Framework code goes into libraries that hosts load and unload. GCC makes some
            # statics of the standard library's inline code "unique" symbols, which pin a
            # library in memory for good; a batch of sources (ta_unity_build) brings more of
            # them into whatever links one of its sources. Clang never makes them.
            target_compile_options(${target} PRIVATE -fno-gnu-unique)
        endif()
        ta_precompile_juce_headers(${target})
        ta_unity_build(${target})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()
