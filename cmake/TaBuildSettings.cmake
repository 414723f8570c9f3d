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
    add_link_options(-fsanitize=${_ta_san})
    if("undefined" IN_LIST TA_SANITIZE)
        add_compile_options(-fno-sanitize-recover=undefined -fno-sanitize=vptr)
    endif()
endif()

# The clang builds (sanitizers, with line tables for their reports) link through lld when it is
# there: several times faster than the default linker on their test binaries (docs/ci.md).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    find_program(TA_LLD ld.lld)
    if(TA_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

if(TA_BUILD_FUZZ)
    # Coverage feedback for the fuzzers everywhere; the fuzz targets add the driver itself.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
