# Batches: with GCC (on Linux, and MinGW-w64 for Windows) the files of our
# libraries and test programs are compiled in batches of eight (CMake's unity
# build), so that a batch loads the precompiled header and instantiates and
# optimises the inline code its files share once. Loading the editor's header
# costs a file about as much CPU time as a short file's own code.
# scripts/build-without-pch.sh builds every file on its own, which shows a
# missing include a batch hides; so does the fuzz build for the core.

include_guard(GLOBAL)

set(DUNVANE_BATCHES_DEFAULT OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT DUNVANE_BUILD_FUZZERS)
    set(DUNVANE_BATCHES_DEFAULT ON)
endif()
option(DUNVANE_BATCHES "Compile the files of each library and test program in batches"
    ${DUNVANE_BATCHES_DEFAULT})

# dunvane_compile_in_batches(<target> [ALONE <source>...])
# ALONE names the target's files (as its source list names them) whose
# file-local names clash with a batch mate's, or which need headers of their
# own: they are compiled on their own. A new file whose helpers clash with a
# batch mate's can join them, or rename its helpers.
function(dunvane_compile_in_batches target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ALONE")
    if(NOT DUNVANE_BATCHES)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A class in an unnamed namespace is then in a file the batch includes,
    # which GCC would otherwise take for a header.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        if(source IN_LIST arg_ALONE)
            set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()
