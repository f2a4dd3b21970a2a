#!/usr/bin/env bash
# Cross-compiles Dunvane.vst3 for 64-bit Windows on Debian 12 with MinGW-w64, in
# Release, together with the in-repo VST3 test host, and runs the checks of the
# Windows build under CTest: the bundle's exports and imports, and the test host
# under Wine.
#
# usage: build-windows.sh [build folder [cmake options...]]   (default folder: build/windows)
#
# With -DDUNVANE_LINUX_HOST_RECORDINGS=<Linux build>/tests/host-midi, CTest also
# checks that the Windows test host recorded the same MIDI as the Linux one
# (run the Linux build's tests first; CI does).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_dir="$(realpath -m "${1:-$repo_root/build/windows}")"
shift $(($# > 0 ? 1 : 0))

# The Debian packages of both builds, MinGW-w64 and Wine among them.
"$repo_root/scripts/install-deps.sh"

phase "Windows libraries" "$repo_root/scripts/build-windows-deps.sh" "$build_dir"

build_windows() {
    cmake -S "$repo_root" -B "$build_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/MinGW-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DDUNVANE_WINDOWS_DEPS_PREFIX="$build_dir/deps/prefix" \
        "$@"
    # The plug-in first, so a failure in the test host still leaves a bundle.
    cmake --build "$build_dir" --target Dunvane_VST3 ${DUNVANE_JOBS:+-j "$DUNVANE_JOBS"}
    plugin="$(find "$build_dir/src" -path '*/Dunvane.vst3/Contents/x86_64-win/Dunvane.vst3' -type f | head -n 1)"
    echo "Windows bundle: ${plugin%/Contents/x86_64-win/Dunvane.vst3}"
    cmake --build "$build_dir" ${DUNVANE_JOBS:+-j "$DUNVANE_JOBS"}
}
phase "Windows build" build_windows "$@"

# The tests run Windows programs in a Wine prefix of the build folder's own;
# create it once, before tests run side by side.
export WINEPREFIX="$build_dir/wine" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
fi
# Under Wine, JUCE's hidden message windows (which carry a plug-in's timers and
# asynchronous calls) exist only with a display; without one the plug-in's
# messages are never delivered. The tests get an X server of their own, and the
# prefix's Wine session that wineboot (or an earlier run) started without it
# must end first, or the tests join that session and its display-less desktop.
timeout 120 /usr/lib/wine/wineserver -w || true
phase "Windows tests" xvfb-run -a ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "${DUNVANE_JOBS:-$(nproc)}"

