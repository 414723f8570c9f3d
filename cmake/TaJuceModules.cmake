# Debian's JUCE, compiled once into static libraries (ta_juce_modules on ta_juce_base) that the
# plug-in, the framework, the tests and the tools share. The test host links ta_juce_base with a
# juce_audio_processors of its own, compiled with the hosting code switched on.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)   # libGL for juce_opengl (Mesa through GLVND)
pkg_check_modules(TA_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
# JUCE's URL streams use libcurl on Linux; the update check calls it directly (TaJuceHttpTransfer).
pkg_check_modules(TA_CURL REQUIRED IMPORTED_TARGET libcurl)

# Folder with forwarding headers so JUCE's VST2 code builds against fst.
set(TA_VST2_SDK "${PROJECT_SOURCE_DIR}/cmake/vst2sdk")

# Settings shared by every copy of JUCE in this project.
set(TA_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1)

# Every module the project uses but juce_audio_processors, compiled once: the plug-in's copy
# (ta_juce_modules) and the test host's copy with hosting share it. juce_audio_processors is the
# only module whose code depends on the hosting switches (JUCE_PLUGINHOST_*), so it is the only
# one compiled twice.
set(TA_JUCE_BASE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_cryptography
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra juce::juce_opengl
    juce::juce_audio_basics)
set(TA_JUCE_MODULES ${TA_JUCE_BASE_MODULES} juce::juce_audio_processors)

# ta_juce_library_settings(<target>): how JUCE's own sources are compiled, in every copy.
function(ta_juce_library_settings target)
    # JUCE's recommended flags (-O3 in release builds) for JUCE's own sources; everything else
    # gets the same -O3 from the build type's flags (CMAKE_CXX_FLAGS_RELEASE), which a target
    # can override (the test binaries' -O1); sanitizer builds keep their own -O1
    # (TaBuildSettings.cmake).
    if(NOT TA_SANITIZE)
        target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags)
    endif()
    # Whoever links the library compiles against the same definitions and include folders,
    # JUCE's as system headers: what they warn about is not ours to mend (cmake/TaWarnings.cmake).
    target_compile_definitions(${target}
        INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_include_directories(${target} SYSTEM
        INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    # JUCE's own sources are not ours to warn about.
    target_compile_options(${target} PRIVATE -w)
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
endfunction()

add_library(ta_juce_base STATIC)
target_link_libraries(ta_juce_base
    PRIVATE ${TA_JUCE_BASE_MODULES}
    PUBLIC PkgConfig::TA_SYSLIBS PkgConfig::TA_CURL OpenGL::GL Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(ta_juce_base PUBLIC ${TA_JUCE_DEFINITIONS})
ta_juce_library_settings(ta_juce_base)

# ta_juce_processors_library(<target> <definitions...>)
#
# juce_audio_processors alone, on top of ta_juce_base, with the given hosting switches. (Linking
# JUCE's module target would compile every module it depends on once more: only its own sources
# and the SDK headers it includes are taken here.)
function(ta_juce_processors_library target)
    file(GLOB sources "${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors*.cpp")
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target}
        PRIVATE juce::juce_vst3_headers juce::juce_lilv_headers juce::juce_ara_headers
        PUBLIC ta_juce_base)
    target_compile_definitions(${target} PUBLIC JUCE_MODULE_AVAILABLE_juce_audio_processors=1 ${ARGN})
    ta_juce_library_settings(${target})
endfunction()

# The plug-in's, the framework's, the tests' and the tools' JUCE: no hosting code.
ta_juce_processors_library(ta_juce_modules JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_VST=0)
