# Lists the dynamic symbols the Linux plug-in defines and checks that only the
# VST3 entry points are among them, besides instances of the C++ runtime's own
# templates (namespace std), which libstdc++ marks for export and which the
# dynamic linker shares between libraries by design, and the linker's section
# markers. Anything of ours, of JUCE or of the VST3 SDK there would let a host
# that loads two of the maker's plug-ins bind one plug-in's calls into the
# other's code.
# Run as: cmake -DNM=<nm> -DPLUGIN=<path of the .so> -P CheckBundleExports.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT EXISTS "${PLUGIN}")
    message(FATAL_ERROR "The plug-in was not built: ${PLUGIN}")
endif()

execute_process(COMMAND "${NM}" -D --defined-only "${PLUGIN}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm -D failed on ${PLUGIN}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")

set(entry_points GetPluginFactory ModuleEntry ModuleExit)
# The linker's own section-boundary markers, which it exports from some
# builds (the sanitizer builds among them); they mark addresses, not code.
set(linker_markers __bss_start _edata _end)
set(found "")
set(foreign "")
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
        continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(name IN_LIST entry_points)
        list(APPEND found "${name}")
    elseif(name IN_LIST linker_markers)
        continue()
    # Itanium-mangled names in std:: (_ZSt, _ZNSt, _ZNKSt, with guard,
    # typeinfo, vtable and local-static prefixes) and libstdc++'s __gnu_cxx.
    elseif(NOT name MATCHES "^_Z(GV|TI|TS|TV|TH|TW|Z)?(N|NK)?(St|9__gnu_cxx)")
        list(APPEND foreign "${name}")
    endif()
endforeach()

list(SORT found)
if(NOT found STREQUAL entry_points)
    message(FATAL_ERROR "The plug-in defines the entry points [${found}], expected [${entry_points}]")
endif()
if(foreign)
    list(LENGTH foreign count)
    list(JOIN foreign "\n  " shown)
    message(FATAL_ERROR "The plug-in exports ${count} symbols besides its entry points:\n  ${shown}")
endif()
message(STATUS "Exports: ${found}")
