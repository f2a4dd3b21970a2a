# What the Windows (MinGW-w64) build needs beyond the shared build description.
# Included by the top-level CMakeLists.txt after DunvaneJuce, only for Windows.

if(NOT MINGW)
    message(FATAL_ERROR "The Windows build is made with MinGW-w64: configure with "
        "-DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake (scripts/build-windows.sh does it)")
endif()

# Debian's JUCE has its bundled zlib, libpng and libjpeg removed and includes the
# libraries' own headers instead. On Linux juce_add_plugin links them through
# pkg-config; for Windows they are static archives: zlib from Debian's
# libz-mingw-w64-dev, libpng and libjpeg-turbo from scripts/build-windows-deps.sh.
if(NOT DUNVANE_WINDOWS_DEPS_PREFIX OR NOT EXISTS "${DUNVANE_WINDOWS_DEPS_PREFIX}/lib/libpng16.a")
    message(FATAL_ERROR "DUNVANE_WINDOWS_DEPS_PREFIX must name the prefix that "
        "scripts/build-windows-deps.sh fills (libpng16.a not found in '${DUNVANE_WINDOWS_DEPS_PREFIX}/lib')")
endif()

find_library(DUNVANE_WINDOWS_ZLIB NAMES libz.a REQUIRED)
find_library(DUNVANE_WINDOWS_PNG NAMES libpng16.a PATHS "${DUNVANE_WINDOWS_DEPS_PREFIX}/lib" NO_DEFAULT_PATH REQUIRED)
find_library(DUNVANE_WINDOWS_JPEG NAMES libjpeg.a PATHS "${DUNVANE_WINDOWS_DEPS_PREFIX}/lib" NO_DEFAULT_PATH REQUIRED)

add_library(dunvane_windows_zlib INTERFACE)
target_link_libraries(dunvane_windows_zlib INTERFACE "${DUNVANE_WINDOWS_ZLIB}")

add_library(dunvane_windows_image_libs INTERFACE)
# The compatibility headers come first: they wrap the real jpeglib.h.
target_include_directories(dunvane_windows_image_libs SYSTEM BEFORE INTERFACE
    "${CMAKE_CURRENT_LIST_DIR}/../windows/include"
    "${DUNVANE_WINDOWS_DEPS_PREFIX}/include")
target_link_libraries(dunvane_windows_image_libs INTERFACE
    "${DUNVANE_WINDOWS_PNG}" "${DUNVANE_WINDOWS_JPEG}" dunvane_windows_zlib)

# Attached to JUCE's modules, so every target that compiles JUCE (the plug-in's
# shared code, the static JUCE of the test host) gets them.
target_link_libraries(juce_core INTERFACE dunvane_windows_zlib)
target_link_libraries(juce_graphics INTERFACE dunvane_windows_image_libs)

# Debian's JUCE has the bundled FLAC and Ogg Vorbis removed as well; Dunvane
# reads and writes no audio files, so the Windows build leaves those codecs out.
target_compile_definitions(juce_audio_formats INTERFACE JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# DunvaneJuce links JUCE's Linux pkg-config targets, which JUCE defines for
# Linux only; on Windows the libraries above take their place.
foreach(linux_deps IN ITEMS JUCE_IMG_LINUX_DEPS JUCE_CURL_LINUX_DEPS)
    if(NOT TARGET juce::pkgconfig_${linux_deps})
        add_library(juce::pkgconfig_${linux_deps} INTERFACE IMPORTED)
    endif()
endforeach()

# The MinGW runtime (libgcc, libstdc++, winpthreads) is linked into every
# binary, so the plug-in needs nothing beside Windows' own DLLs. JUCE builds the
# plug-in as a MODULE library, which the shared-library flags do not reach.
foreach(kind IN ITEMS MODULE SHARED EXE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " -static")
endforeach()
# A Release plug-in ships without its symbol table.
string(APPEND CMAKE_MODULE_LINKER_FLAGS_RELEASE " -s")

# Windows programs of the build (the test host) run here through Wine, in a
# Wine prefix of the build folder's own.
find_program(DUNVANE_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(DUNVANE_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        /usr/bin/env "WINEPREFIX=${CMAKE_BINARY_DIR}/wine" WINEDEBUG=-all "${DUNVANE_WINE64}")
endif()
