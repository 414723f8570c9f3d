# Debian's JUCE, compiled once into one static library (ta_juce_modules) that the plug-in,
# the framework, the tests and the tools share. The test host carries its own copy.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)   # libGL for juce_opengl (Mesa through GLVND)
pkg_check_modules(TA_SYSLIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
# The update check fetches through JUCE's URL streams, which use libcurl on Linux.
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

set(TA_JUCE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_cryptography
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra juce::juce_opengl
    juce::juce_audio_basics juce::juce_audio_processors)

add_library(ta_juce_modules STATIC)
target_link_libraries(ta_juce_modules
    PRIVATE ${TA_JUCE_MODULES}
    PUBLIC PkgConfig::TA_SYSLIBS PkgConfig::TA_CURL OpenGL::GL Threads::Threads ${CMAKE_DL_LIBS})
# JUCE's recommended flags (-O3 in release builds) for JUCE's own sources; everything else gets
# the same -O3 from the build type's flags (CMAKE_CXX_FLAGS_RELEASE), which a target can
# override (the test binaries' -O1); sanitizer builds keep their own -O1 (TaBuildSettings.cmake).
if(NOT TA_SANITIZE)
    target_link_libraries(ta_juce_modules PRIVATE juce::juce_recommended_config_flags)
endif()
target_compile_definitions(ta_juce_modules
    PUBLIC ${TA_JUCE_DEFINITIONS} JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_VST=0
    INTERFACE $<TARGET_PROPERTY:ta_juce_modules,COMPILE_DEFINITIONS>)
target_include_directories(ta_juce_modules
    INTERFACE $<TARGET_PROPERTY:ta_juce_modules,INCLUDE_DIRECTORIES>)
# JUCE's own sources are not ours to warn about.
target_compile_options(ta_juce_modules PRIVATE -w)
set_target_properties(ta_juce_modules PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
