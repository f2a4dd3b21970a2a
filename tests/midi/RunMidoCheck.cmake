# Writes the Section export fixtures and has mido check them.
#
#   cmake -DWRITER=<dunvane_midi_export_fixtures> -DCHECKER=<check_exports_with_mido.py>
#         -DOUTPUT=<folder> -P RunMidoCheck.cmake
#
# OUTPUT is emptied first, so a file left by an earlier run can never pass for
# a new one.

foreach(variable WRITER CHECKER OUTPUT)
    if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
        message(FATAL_ERROR "RunMidoCheck.cmake needs -D${variable}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}")

execute_process(COMMAND "${WRITER}" "${OUTPUT}" RESULT_VARIABLE writer_result)
if(NOT writer_result EQUAL 0)
    message(FATAL_ERROR "Writing the export fixtures failed (${writer_result})")
endif()

# The check is meant to run on Debian's python3-mido, which belongs to the
# system interpreter; a python3 found first on PATH (a virtualenv, pyenv) may
# not see it.
set(python "")
find_program(path_python NAMES python3)
foreach(candidate /usr/bin/python3 "${path_python}")
    if(candidate AND EXISTS "${candidate}")
        execute_process(COMMAND "${candidate}" -c "import mido"
            RESULT_VARIABLE has_mido OUTPUT_QUIET ERROR_QUIET)
        if(has_mido EQUAL 0)
            set(python "${candidate}")
            break()
        endif()
    endif()
endforeach()

if(python STREQUAL "")
    message(FATAL_ERROR "No python3 with mido found: install Debian's python3-mido (scripts/install-deps.sh)")
endif()

execute_process(COMMAND "${python}" "${CHECKER}" "${OUTPUT}" RESULT_VARIABLE checker_result)
if(NOT checker_result EQUAL 0)
    message(FATAL_ERROR "mido disagrees with the exported MIDI files (${checker_result})")
endif()
