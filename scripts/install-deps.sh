#!/usr/bin/env bash
# Installs the Debian 12 packages Dunvane builds and tests with (Linux and the
# Windows cross build), when missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    # LLVM's linker: links the test programs in half the time of GNU ld.
    lld
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core xvfb xauth
    # The file clipboard, drag and help's Copy ID tests read the clipboard back
    # with another program and drive the pointer.
    xclip xdotool libx11-dev
    # Mesa's drivers for OpenGL rendering (software GL under Xvfb).
    libgl1-mesa-dri
    python3 python3-mido
    # RealtimeSanitizer (scripts/test-realtime.sh): clang 22 from bookworm-security.
    clang-22 libclang-rt-22-dev
    # The fuzz targets (scripts/fuzz.sh): Clang and its libFuzzer and sanitizer runtimes.
    clang-14 libclang-rt-14-dev
    # The Windows build (scripts/build-windows.sh): MinGW-w64, zlib for Windows,
    # dpkg-dev to unpack the Debian source packages of libpng, libjpeg-turbo and
    # GoogleTest, and Wine to run the Windows test host.
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine64
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
