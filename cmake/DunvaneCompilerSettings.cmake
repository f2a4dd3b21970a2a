# Compiler settings shared by every target of the build.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Sanitizers apply to everything, JUCE and the plug-in included, so that a fault
# anywhere in a test's call path is caught.
if(DUNVANE_SANITIZERS)
    if(NOT DUNVANE_SANITIZERS MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
        message(FATAL_ERROR "DUNVANE_SANITIZERS must be 'address,undefined' or 'thread', not '${DUNVANE_SANITIZERS}'")
    endif()
    add_compile_options(-fsanitize=${DUNVANE_SANITIZERS} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${DUNVANE_SANITIZERS})
    if(DUNVANE_SANITIZERS MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# The fuzz targets need coverage feedback from everything they reach, JUCE's
# parsers included; only the fuzz programs themselves link libFuzzer.
if(DUNVANE_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "DUNVANE_BUILD_FUZZERS needs Clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings for Dunvane's own code; JUCE's sources are compiled without them.
add_library(dunvane_warnings INTERFACE)
target_compile_options(dunvane_warnings INTERFACE -Wall -Wextra
    $<$<BOOL:${DUNVANE_WARNINGS_AS_ERRORS}>:-Werror>)
