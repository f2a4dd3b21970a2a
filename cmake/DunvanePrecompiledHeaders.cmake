# Precompiled headers: nearly every source file of ours includes JUCE's large
# module headers, which take longer to read than most of our files take to
# compile. They are read once per kind of target instead:
#  - dunvane_core's header, shared with dunvane_ui and the test support
#    libraries (position-independent library code);
#  - dunvane_test_headers' header, with GoogleTest, shared by the test programs;
#  - dunvane_bench_headers' header, with Google Benchmark, shared by the
#    benchmark programs.
# GCC refuses a precompiled header made with other code-generation settings,
# and -Winvalid-pch with -Werror turns that into a build error, so a header
# can never be silently ignored; Clang refuses such a header with an error of
# its own. Files must still compile without them (scripts/build-without-pch.sh,
# and the builds for Windows and for fuzzing, which do not use them).

include_guard(GLOBAL)

# The fuzz programs link a JUCE without the GUI modules, whose headers the
# shared header holds (their colour constants alone need juce_graphics).
set(DUNVANE_PRECOMPILED_HEADERS_DEFAULT OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" AND NOT CMAKE_CROSSCOMPILING AND NOT DUNVANE_BUILD_FUZZERS)
    set(DUNVANE_PRECOMPILED_HEADERS_DEFAULT ON)
endif()
option(DUNVANE_PRECOMPILED_HEADERS "Read the JUCE, standard and test headers once per kind of target"
    ${DUNVANE_PRECOMPILED_HEADERS_DEFAULT})

# What almost every file includes: the standard headers most used here, and
# JUCE's module headers up to the GUI (JUCE's OpenGL and cryptography headers,
# each used by one file, stay out).
set(DUNVANE_COMMON_HEADERS
    <algorithm>
    <array>
    <atomic>
    <chrono>
    <cmath>
    <cstdint>
    <cstdlib>
    <cstring>
    <functional>
    <limits>
    <map>
    <memory>
    <optional>
    <set>
    <string>
    <utility>
    <vector>
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_processors/juce_audio_processors.h>)

# dunvane_precompile_headers(<target> LIBRARY|TEST|BENCHMARK)
function(dunvane_precompile_headers target kind)
    if(NOT DUNVANE_PRECOMPILED_HEADERS)
        return()
    endif()
    target_compile_options(${target} PRIVATE -Winvalid-pch)
    if(kind STREQUAL "LIBRARY")
        if(target STREQUAL "dunvane_core")
            target_precompile_headers(${target} PRIVATE ${DUNVANE_COMMON_HEADERS})
        else()
            target_precompile_headers(${target} REUSE_FROM dunvane_core)
        endif()
    elseif(kind STREQUAL "TEST" OR kind STREQUAL "BENCHMARK")
        if(kind STREQUAL "TEST")
            set(owner dunvane_test_headers)
        else()
            set(owner dunvane_bench_headers)
        endif()
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        message(FATAL_ERROR "dunvane_precompile_headers: unknown kind '${kind}'")
    endif()
endfunction()

# dunvane_add_precompiled_headers_owner(<name> LINK <library>... HEADERS <header>...):
# a target that only makes the precompiled header that programs of one kind
# share. It is compiled as a program's code is (position-independent for an
# executable, -fPIE), and it links what the programs link, for their
# definitions.
function(dunvane_add_precompiled_headers_owner name)
    if(NOT DUNVANE_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK;HEADERS")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The precompiled header's own translation unit.\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${source}")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    target_link_libraries(${name} PRIVATE ${arg_LINK})
    target_precompile_headers(${name} PRIVATE ${DUNVANE_COMMON_HEADERS} ${arg_HEADERS})
endfunction()
