# Compiler settings shared by every target of the build.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Sanitizers apply to everything, JUCE and the plug-in included, so that a fault
# anywhere in a test's call path is caught.
if(DUNVANE_SANITIZERS)
    if(NOT DUNVANE_SANITIZERS MATCHES "^(address,undefined|undefined,address|address|undefined|thread|realtime)$")
        message(FATAL_ERROR
            "DUNVANE_SANITIZERS must be 'address,undefined', 'thread' or 'realtime', not '${DUNVANE_SANITIZERS}'")
    endif()
    # -O1 with line tables: reports and stack traces keep their files and
    # lines, and the build takes about half the time of -O2 with full debug
    # information. These come after the build type's flags, so they win.
    add_compile_options(-fsanitize=${DUNVANE_SANITIZERS} -fno-omit-frame-pointer -O1 -g1)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # At -O1 under ThreadSanitizer's instrumentation GCC 12 takes a
        # std::optional's value for maybe uninitialised where it cannot be; the
        # Release build keeps the warning.
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
    add_link_options(-fsanitize=${DUNVANE_SANITIZERS})
    if(DUNVANE_SANITIZERS MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
    if(DUNVANE_SANITIZERS STREQUAL "realtime")
        # RealtimeSanitizer is clang's (19 and later): build with clang++-22.
        if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            message(FATAL_ERROR "DUNVANE_SANITIZERS=realtime needs clang (-DCMAKE_CXX_COMPILER=clang++-22)")
        endif()
        add_compile_definitions(DUNVANE_REALTIME_SANITIZER=1)
        # JUCE 7.0.5 declares a constructor template of AudioPluginInstance
        # that clang 19 and later reject; it is never instantiated, so its
        # parsing is put off.
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fdelayed-template-parsing>)
    endif()
endif()

# Programs (the tests, benchmarks and fuzz targets) are linked at a fixed
# address. Position-independent, a test program of the editor holds millions
# of relocations that every test's process applies before it starts: under
# AddressSanitizer that is most of what a short test costs, for each of two
# thousand tests. The plug-in is a shared library and stays position-
# independent. ThreadSanitizer's memory layout wants position-independent
# programs.
if(NOT WIN32 AND NOT DUNVANE_SANITIZERS STREQUAL "thread")
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()

# GCC's builds for Linux link with LLVM's lld: it links a test program in
# less than half the CPU time of GNU ld, and a sanitizer build links many
# large programs. (Linking is about a twentieth of the Release build and a
# twelfth of the AddressSanitizer build with GNU ld.)
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    find_program(DUNVANE_LLD ld.lld)
    if(DUNVANE_LLD)
        add_link_options(-fuse-ld=lld)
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

# In the AddressSanitizer and RealtimeSanitizer builds that run tests,
# Dunvane's own code (everything that takes its warnings) is compiled without
# optimisation: instrumented, it compiles in about two thirds of the time it
# takes at -O1, and the tests spend their time in JUCE (painting above all),
# which stays at -O1. The ThreadSanitizer tests spend theirs in our engine and
# would take longer than the build saves; the fuzz targets find more in a
# fixed time the faster they run. Both keep -O1 everywhere.
if(DUNVANE_SANITIZERS MATCHES "address|realtime" AND NOT DUNVANE_BUILD_FUZZERS)
    target_compile_options(dunvane_warnings INTERFACE -O0)
endif()

# Nothing of ours leaves a binary unless it is marked for export (the VST3 entry
# points are): a host that loads two of the maker's plug-ins, each with its own
# copy of the tavrel kit, must not bind one plug-in's calls into the other's
# code. juce_add_plugin gives the plug-in's own copy of JUCE the same settings.
function(dunvane_hide_symbols target)
    set_target_properties(${target} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # GCC 12's std::stable_sort uses std::get_temporary_buffer, which clang 20
    # and later report as deprecated inside the library; it stays a warning.
    # The nonblocking attribute's compile-time analysis would flag every call
    # the block makes into code without the attribute (JUCE's included); the
    # sanitizer checks those calls where they happen instead.
    target_compile_options(dunvane_warnings INTERFACE -Wno-error=deprecated-declarations -Wno-function-effects
        -Wno-delayed-template-parsing-in-cxx20)
endif()
