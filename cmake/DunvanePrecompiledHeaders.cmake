# Precompiled headers: nearly every source file of ours includes JUCE's large
# module headers, which take longer to read than most of our files take to
# compile. They are read once per kind of target instead, and each kind gets
# only the headers its files include: loading a header costs time in
# proportion to its size in every file that uses it (on a virtual machine
# whose page faults are dear, as much system time again as the compile
# itself), so the window-free core, whose files never see a window, does not
# carry JUCE's GUI.
#  - dunvane_core's header (the standard library and JUCE up to its audio
#    basics), shared with the core test support;
#  - dunvane_ui's header (the core's and JUCE's graphics, GUI and plug-in
#    headers), shared with the UI test support;
#  - the test programs' two headers, the core's or the UI's with GoogleTest;
#  - the benchmark programs' two headers, with Google Benchmark.
# GCC refuses a precompiled header made with other code-generation settings,
# and -Winvalid-pch with -Werror turns that into a build error, so a header
# can never be silently ignored; Clang refuses such a header with an error of
# its own. Files must still compile without them: scripts/build-without-pch.sh
# builds every file that way, and the fuzz build, which uses none, checks the
# window-free core in CI.

include_guard(GLOBAL)

# The fuzz programs build without them, as the check of the core's includes.
set(DUNVANE_PRECOMPILED_HEADERS_DEFAULT OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$" AND NOT DUNVANE_BUILD_FUZZERS)
    set(DUNVANE_PRECOMPILED_HEADERS_DEFAULT ON)
endif()
option(DUNVANE_PRECOMPILED_HEADERS "Read the JUCE, standard and test headers once per kind of target"
    ${DUNVANE_PRECOMPILED_HEADERS_DEFAULT})

# What almost every file of the window-free core includes: the standard
# headers most used here and JUCE's modules below the GUI.
set(DUNVANE_CORE_HEADERS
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
    <juce_audio_basics/juce_audio_basics.h>)

# What the files that draw, and those of the processor, include on top (JUCE's
# OpenGL and cryptography headers, each used by one file, stay out).
set(DUNVANE_UI_HEADERS
    ${DUNVANE_CORE_HEADERS}
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_processors/juce_audio_processors.h>)

# dunvane_precompile_headers(<target> LIBRARY|TEST|BENCHMARK CORE|UI)
# A library of a layer makes the layer's header (dunvane_core, dunvane_ui) or
# reuses it; a test or benchmark program reuses its kind's header of the
# layer its files include.
function(dunvane_precompile_headers target kind layer)
    if(NOT DUNVANE_PRECOMPILED_HEADERS)
        return()
    endif()
    if(NOT layer MATCHES "^(CORE|UI)$")
        message(FATAL_ERROR "dunvane_precompile_headers: unknown layer '${layer}'")
    endif()
    target_compile_options(${target} PRIVATE -Winvalid-pch)
    if(kind STREQUAL "LIBRARY")
        if(layer STREQUAL "CORE")
            set(owner dunvane_core)
        else()
            set(owner dunvane_ui)
        endif()
        if(target STREQUAL owner)
            target_precompile_headers(${target} PRIVATE ${DUNVANE_${layer}_HEADERS})
        else()
            target_precompile_headers(${target} REUSE_FROM ${owner})
        endif()
    elseif(kind STREQUAL "TEST" OR kind STREQUAL "BENCHMARK")
        string(TOLOWER "${kind}" kind_name)
        if(kind STREQUAL "BENCHMARK")
            set(kind_name bench)
        endif()
        if(layer STREQUAL "CORE")
            set(owner dunvane_${kind_name}_headers)
        else()
            set(owner dunvane_ui_${kind_name}_headers)
        endif()
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        message(FATAL_ERROR "dunvane_precompile_headers: unknown kind '${kind}'")
    endif()
endfunction()

# dunvane_add_precompiled_headers_owner(<name> CORE|UI LINK <library>... HEADERS <header>...):
# a target that only makes the precompiled header that programs of one kind
# and layer share. It is compiled as a program's code is (position-independent
# for an executable, -fPIE), and it links what the programs link, for their
# definitions.
function(dunvane_add_precompiled_headers_owner name layer)
    if(NOT DUNVANE_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINK;HEADERS")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The precompiled header's own translation unit.\n")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${source}")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    target_link_libraries(${name} PRIVATE ${arg_LINK})
    target_precompile_headers(${name} PRIVATE ${DUNVANE_${layer}_HEADERS} ${arg_HEADERS})
endfunction()
