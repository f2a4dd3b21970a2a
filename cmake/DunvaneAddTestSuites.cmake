# Run by CTest before the tests (cmake/DunvaneTestProcesses.cmake): lists a
# GoogleTest program's tests and writes a CTest file that runs each suite's
# tests in one process.
#
# dunvane_add_test_suites(<program> <gtest filter> <name suffix>
#                         <working folder> <CTest file> [<test properties>...])
function(dunvane_add_test_suites program filter suffix folder ctest_file)
    set(list_command "${program}" --gtest_list_tests)
    if(filter)
        list(APPEND list_command "--gtest_filter=${filter}")
    endif()
    execute_process(COMMAND ${list_command}
        WORKING_DIRECTORY "${folder}"
        TIMEOUT 120
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${program} failed (${status}):\n${listing}\n${errors}")
    endif()

    # The listing: a line per suite ("Suite." or "Prefix/Suite.", maybe with a
    # "# TypeParam" note), then a line per test, indented by two spaces.
    set(properties "")
    foreach(property IN LISTS ARGN)
        string(APPEND properties " [==[${property}]==]")
    endforeach()
    set(content "")
    set(suite "")
    set(tests "")
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    # A last empty line closes the last suite.
    list(APPEND lines "")
    set(count 0)
    foreach(line IN LISTS lines)
        if(line MATCHES "^  ([^ #]+)")
            if(NOT suite)
                message(FATAL_ERROR "${program} listed the test '${CMAKE_MATCH_1}' before any suite")
            endif()
            list(APPEND tests "${suite}.${CMAKE_MATCH_1}")
            math(EXPR count "${count} + 1")
            continue()
        endif()
        if(tests)
            list(JOIN tests ":" selection)
            set(name "${suite}${suffix}")
            string(APPEND content
                "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${selection}]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${folder}]==]${properties})\n")
            set(tests "")
        endif()
        if(line MATCHES "^([^ #]+)\\.")
            set(suite "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    # A program whose filter selects nothing registers nothing, as
    # gtest_discover_tests does; a listing of tests read as none is an error.
    if(count EQUAL 0 AND listing MATCHES "\n  [^ ]")
        message(FATAL_ERROR "No tests read from the listing of ${program}:\n${listing}")
    endif()
    file(WRITE "${ctest_file}" "${content}")
endfunction()
