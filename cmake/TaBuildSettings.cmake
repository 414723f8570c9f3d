# Build settings shared by every target: language level, floating point, sanitizers, fuzzing.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()

# Floating point must stay exactly as written (the correlation sums and the FFT kernels are
# compared bit for bit): no contraction into fused multiply-add, no fast math.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_link_options(-Wl,--gc-sections)
add_compile_options(-ffunction-sections -fdata-sections)

if(TA_SANITIZE)
    string(REPLACE ";" "," _ta_san "${TA_SANITIZE}")
    add_compile_options(-fsanitize=${_ta_san} -fno-omit-frame-pointer -g1)
    # Sanitizer builds compile at -O1, as the sanitizers advise: their reports keep exact stacks,
    # and -O3 only adds compile time to runs that the checks slow down anyway (docs/ci.md).
    # (JUCE's recommended flags, which would add -O3 again, are left out of these builds:
    # TaJuceModules.cmake.)
    foreach(_ta_lang C CXX)
        string(REGEX REPLACE "-O[0-9s]" "-O1" CMAKE_${_ta_lang}_FLAGS_RELEASE "${CMAKE_${_ta_lang}_FLAGS_RELEASE}")
    endforeach()
    add_link_options(-fsanitize=${_ta_san})
    if("undefined" IN_LIST TA_SANITIZE)
        add_compile_options(-fno-sanitize-recover=undefined -fno-sanitize=vptr)
    endif()
endif()

# Links go through lld when it is there: several times faster than the default linker on the
# test binaries (docs/ci.md). Clang builds (the sanitizer and fuzzing builds of the test command)
# link everything through it; GCC builds (the product's) only their programs (tests, tools,
# benchmarks): the plug-in files keep the platform's linker.
find_program(TA_LLD ld.lld)
if(TA_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_link_options(-fuse-ld=lld)
elseif(TA_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-fuse-ld=lld>)
endif()

if(TA_BUILD_FUZZ)
    # Coverage feedback for the fuzzers everywhere; the fuzz targets add the driver itself.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
