#!/usr/bin/env bash
# Builds the libraries the Windows build needs and Debian ships only for Linux:
# libpng and libjpeg-turbo (JUCE's image loaders; Debian's JUCE has their bundled
# copies removed) and GoogleTest (the test host), static, for 64-bit Windows with
# MinGW-w64. The sources are Debian's own source packages, fetched through a
# private apt configuration so that the system's apt sources stay untouched.
#
# usage: build-windows-deps.sh <build folder>
# Installs into <build folder>/deps/prefix and leaves it alone on later runs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_dir="${1:?usage: build-windows-deps.sh <build folder>}"
deps="$build_dir/deps"
prefix="$deps/prefix"
jobs="${DUNVANE_JOBS:-$(nproc)}"
toolchain="$repo_root/cmake/MinGW-w64.cmake"
packages=(libpng1.6 libjpeg-turbo googletest)

stamp="$prefix/.built"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ]; then
    exit 0
fi

mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src" "$prefix"
apt_options=(
    -o "Dir::Etc::SourceList=$repo_root/windows/debian-sources.list"
    -o "Dir::Etc::SourceParts=$deps/apt/no-parts"
    -o "Dir::State::Lists=$deps/apt/lists"
    -o "Dir::Cache=$deps/apt/cache"
    -o "APT::Sandbox::User=$(id -un)"
)
mkdir -p "$deps/apt/no-parts"

echo "Fetching Debian source packages: ${packages[*]}"
apt-get "${apt_options[@]}" -qq update
rm -rf "${deps:?}/src" && mkdir -p "$deps/src"
# The package lists can name a newer version than the mirror holds yet: take the
# newest version that downloads.
for package in "${packages[@]}"; do
    fetched=""
    for version in $(apt-cache "${apt_options[@]}" showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -rV -u); do
        if (cd "$deps/src" && apt-get "${apt_options[@]}" -qq source "$package=$version" >/dev/null 2>&1); then
            fetched="$version"
            break
        fi
    done
    if [ -z "$fetched" ]; then
        echo "Could not fetch the source package $package" >&2
        exit 1
    fi
    echo "Fetched $package $fetched"
done

source_of() {
    find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1
}

cross_build() {
    local name="$1" source="$2"
    shift 2
    cmake -S "$source" -B "$deps/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -Wno-dev "$@" >/dev/null
    cmake --build "$deps/build/$name" -j "$jobs" >/dev/null
    cmake --install "$deps/build/$name" >/dev/null
    echo "Built $name for Windows from $(basename "$source")"
}

# zlib comes from Debian's libz-mingw-w64-dev; link its static archive.
cross_build libpng "$(source_of libpng1.6)" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a

jpeg_source="$(source_of libjpeg-turbo)"
cross_build libjpeg-turbo "$jpeg_source" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    -DCMAKE_INSTALL_DOCDIR="$deps/unused/doc" -DCMAKE_INSTALL_MANDIR="$deps/unused/man" \
    -DCMAKE_INSTALL_BINDIR="$deps/unused/bin"
# JUCE asks for libjpeg's internals, which libjpeg-turbo does not install.
cp "$jpeg_source/jpegint.h" "$prefix/include/"

cross_build googletest "$(source_of googletest)" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=OFF

echo "${packages[*]}" > "$stamp"
