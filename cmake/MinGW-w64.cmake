# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
#
# The -posix compilers use winpthreads, which std::thread and std::mutex need.
# Libraries and headers come only from the MinGW sysroot and from the prefix of
# libraries built for Windows by scripts/build-windows-deps.sh; CMake package
# configs (JUCE) are still found on the build machine, because JUCE's CMake
# support and juceaide run here.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DUNVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DUNVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUNVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DUNVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${DUNVANE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${DUNVANE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Where the Windows builds of libpng and libjpeg-turbo live.
set(DUNVANE_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix of the libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DUNVANE_WINDOWS_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${DUNVANE_MINGW_TRIPLE})
if(DUNVANE_WINDOWS_DEPS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${DUNVANE_WINDOWS_DEPS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)


# JUCE's CMake support is Debian's, installed for the build machine.
if(NOT EXISTS "${JUCE_DIR}/JUCEConfig.cmake")
    file(GLOB DUNVANE_HOST_JUCE_DIRS LIST_DIRECTORIES true /usr/lib/*-linux-gnu/cmake/JUCE-*)
    if(DUNVANE_HOST_JUCE_DIRS)
        list(GET DUNVANE_HOST_JUCE_DIRS 0 DUNVANE_HOST_JUCE_DIR)
        set(JUCE_DIR "${DUNVANE_HOST_JUCE_DIR}" CACHE PATH "JUCE's CMake package on the build machine" FORCE)
    endif()
endif()
