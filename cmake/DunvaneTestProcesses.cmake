# How CTest runs a GoogleTest program's tests: each test in a process of its
# own (TEST, the default: a failure names its test, and a test can be run and
# repeated alone), or the tests of each suite together in one process (SUITE).
# A sanitizer build's program pays most of a short test's cost in starting up
# (registering its globals, mapping its shadow memory) and in the leak check at
# its end; the AddressSanitizer run (scripts/test.sh) runs suites, which still
# run every test, each leak checked at the end of its suite's process.

include_guard(GLOBAL)

set(DUNVANE_TEST_PROCESSES "TEST" CACHE STRING
    "How CTest runs a test program's tests: TEST (a process each) or SUITE (a process per suite)")
set_property(CACHE DUNVANE_TEST_PROCESSES PROPERTY STRINGS TEST SUITE)
if(NOT DUNVANE_TEST_PROCESSES MATCHES "^(TEST|SUITE)$")
    message(FATAL_ERROR "DUNVANE_TEST_PROCESSES must be TEST or SUITE, not '${DUNVANE_TEST_PROCESSES}'")
endif()

set(DUNVANE_ADD_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/DunvaneAddTestSuites.cmake")

# dunvane_discover_tests(<target> [FILTER <gtest filter>] [SUFFIX <text>]
#                        [PROPERTIES <test properties>...])
# Registers the program's tests that FILTER selects (all by default) when CTest
# runs, as gtest_discover_tests does: a test per test, or with
# DUNVANE_TEST_PROCESSES=SUITE a test per suite, named after the suite and
# SUFFIX (which keeps apart the suites two calls of one program register).
function(dunvane_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER;SUFFIX" "PROPERTIES")
    if(DUNVANE_TEST_PROCESSES STREQUAL "TEST")
        set(filter "")
        if(arg_FILTER)
            set(filter TEST_FILTER "${arg_FILTER}")
        endif()
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES ${filter}
            PROPERTIES ${arg_PROPERTIES})
        return()
    endif()

    get_property(counter TARGET ${target} PROPERTY DUNVANE_SUITE_DISCOVERIES)
    if(NOT counter)
        set(counter 0)
    endif()
    math(EXPR counter "${counter} + 1")
    set_property(TARGET ${target} PROPERTY DUNVANE_SUITE_DISCOVERIES ${counter})
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}-suites-${counter}")
    # Each argument in a bracket argument of its own, as the script receives it.
    set(properties "")
    foreach(property IN LISTS arg_PROPERTIES)
        string(APPEND properties " [==[${property}]==]")
    endforeach()
    file(GENERATE OUTPUT "${base}-include.cmake" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${base}-tests.cmake]==] OR
     NOT [==[${base}-tests.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${base}-tests.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${DUNVANE_ADD_TEST_SUITES_SCRIPT}]==])
    dunvane_add_test_suites([==[$<TARGET_FILE:${target}>]==] [==[${arg_FILTER}]==] [==[${arg_SUFFIX}]==]
      [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${base}-tests.cmake]==]${properties})
  endif()
  include([==[${base}-tests.cmake]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}-include.cmake")
endfunction()
