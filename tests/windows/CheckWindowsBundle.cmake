# Reads the PE headers of the Windows plug-in with MinGW's objdump and checks one
# property of it. Run as: cmake -DCHECK=<Layout|Exports|Imports> -DOBJDUMP=<objdump>
#                               -DPLUGIN=<path of the DLL> -P CheckWindowsBundle.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT EXISTS "${PLUGIN}")
    message(FATAL_ERROR "The plug-in was not built: ${PLUGIN}")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${PLUGIN}"
    OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump -p failed on ${PLUGIN}: ${errors}")
endif()
string(REPLACE "\r" "" headers "${headers}")
string(REPLACE "\n" ";" lines "${headers}")

if(CHECK STREQUAL "Layout")
    # A VST3 host looks for the DLL at this place inside the bundle.
    if(NOT PLUGIN MATCHES "/Dunvane\\.vst3/Contents/x86_64-win/Dunvane\\.vst3$")
        message(FATAL_ERROR "The DLL is not at Dunvane.vst3/Contents/x86_64-win/Dunvane.vst3: ${PLUGIN}")
    endif()
    if(NOT headers MATCHES "file format pei-x86-64" OR NOT headers MATCHES "Magic[ \t]+020b")
        message(FATAL_ERROR "Not a 64-bit Windows (PE32+) image:\n${headers}")
    endif()
    # objdump lists each characteristic flag on a line of its own.
    if(NOT headers MATCHES "\n[ \t]+DLL\n")
        message(FATAL_ERROR "The image is not marked as a DLL")
    endif()

elseif(CHECK STREQUAL "Exports")
    # The export name table lists lines like "\t[   0] GetPluginFactory".
    set(exports "")
    set(in_table FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
            set(in_table TRUE)
        elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] +([^ ]+)$")
            list(APPEND exports "${CMAKE_MATCH_1}")
        elseif(in_table)
            set(in_table FALSE)
        endif()
    endforeach()
    list(SORT exports)
    set(expected ExitDll GetPluginFactory InitDll)
    if(NOT exports STREQUAL expected)
        message(FATAL_ERROR "The plug-in exports [${exports}], expected exactly [${expected}]")
    endif()

elseif(CHECK STREQUAL "Imports")
    # Windows' own DLLs, which every Windows installation has. The MinGW runtime
    # (libgcc_s, libstdc++, libwinpthread) and the image libraries must be linked
    # statically, so their DLLs never appear here.
    set(system_dlls
        advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll
        iphlpapi.dll kernel32.dll msvcrt.dll netapi32.dll ole32.dll oleaut32.dll opengl32.dll rpcrt4.dll
        setupapi.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winhttp.dll wininet.dll
        winmm.dll ws2_32.dll wsock32.dll)
    set(imports "")
    set(foreign "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*DLL Name: (.+)$")
            string(TOLOWER "${CMAKE_MATCH_1}" dll)
            list(APPEND imports "${dll}")
            if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
                list(APPEND foreign "${dll}")
            endif()
        endif()
    endforeach()
    if(NOT imports)
        message(FATAL_ERROR "No imported DLLs found: objdump output not understood")
    endif()
    if(foreign)
        message(FATAL_ERROR "The plug-in needs DLLs that are not part of Windows: [${foreign}] (all imports: [${imports}])")
    endif()
    message(STATUS "Imports: ${imports}")

else()
    message(FATAL_ERROR "Unknown CHECK '${CHECK}'")
endif()
