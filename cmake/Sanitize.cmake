# VRS_SANITIZE=address builds with AddressSanitizer and UBSan, =thread with ThreadSanitizer.
set(VRS_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
set_property(CACHE VRS_SANITIZE PROPERTY STRINGS "" address thread)

# A sanitizer's report needs only line tables: full debug information would cost a
# third of these builds' compile time and tell it nothing more.
if(NOT VRS_SANITIZE STREQUAL "")
    add_compile_options(-g1)
endif()
if(VRS_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    # The instrumentation makes GCC 12 see uninitialised reads in the standard library that are not there.
    add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
    add_link_options(-fsanitize=address,undefined)
elseif(VRS_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VRS_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VRS_SANITIZE must be empty, address or thread")
endif()

# VRS_FUZZ (with clang) builds the fuzz targets under tests/fuzz as libFuzzer
# binaries; everything they link is instrumented for the fuzzer's coverage.
option(VRS_FUZZ "Build libFuzzer targets (clang)" OFF)
if(VRS_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
