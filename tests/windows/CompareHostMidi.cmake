# Compares the MIDI the Windows test host recorded with the Linux test host's
# recording of the same run, line for line (one event a line: sample and bytes).
# Run as: cmake -DEXPECTED=<Linux recording> -DACTUAL=<Windows recording> -P CompareHostMidi.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT EXISTS "${EXPECTED}")
    message(FATAL_ERROR "No Linux recording at ${EXPECTED}: run the Linux build's dunvane_test_host first "
        "(its HostPlaybackTest writes <Linux build>/tests/host-midi)")
endif()
if(NOT EXISTS "${ACTUAL}")
    message(FATAL_ERROR "The Windows test host left no recording at ${ACTUAL}")
endif()

function(read_lines file out)
    file(READ "${file}" text)
    string(REPLACE "\r" "" text "${text}")
    # Every line ends with a newline; ';' never occurs in a recording.
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

read_lines("${EXPECTED}" expected)
read_lines("${ACTUAL}" actual)
list(LENGTH expected expected_count)
list(LENGTH actual actual_count)
if(expected_count EQUAL 0)
    message(FATAL_ERROR "The Linux recording ${EXPECTED} is empty")
endif()

set(differences "")
set(shown 0)
math(EXPR last "${expected_count} - 1")
if(actual_count GREATER expected_count)
    math(EXPR last "${actual_count} - 1")
endif()
foreach(index RANGE ${last})
    set(linux_line "(none)")
    set(windows_line "(none)")
    if(index LESS expected_count)
        list(GET expected ${index} linux_line)
    endif()
    if(index LESS actual_count)
        list(GET actual ${index} windows_line)
    endif()
    if(NOT linux_line STREQUAL windows_line)
        math(EXPR shown "${shown} + 1")
        if(shown LESS_EQUAL 10)
            math(EXPR number "${index} + 1")
            string(APPEND differences "\n  line ${number}: Linux '${linux_line}', Windows '${windows_line}'")
        endif()
    endif()
endforeach()

if(shown GREATER 0)
    message(FATAL_ERROR "The Windows test host recorded other MIDI than the Linux one "
        "(${shown} lines differ; Linux has ${expected_count} lines, Windows ${actual_count}):${differences}\n"
        "Linux: ${EXPECTED}\nWindows: ${ACTUAL}")
endif()
message(STATUS "${actual_count} lines equal the Linux recording")
