#!/usr/bin/env bash
# Draws the user guide's pictures again from the current code: builds the
# picture program in Release (build/release, as scripts/test.sh configures it)
# and runs it under Xvfb, writing docs/guide/pictures/*.png. The pictures are
# never edited by hand; commit what this writes.
#
# usage: guide-pictures.sh [build folder]   (default: build/release)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_dir="${1:-$repo_root/build/release}"
pictures="$repo_root/docs/guide/pictures"

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" --target dunvane_guide_pictures ${DUNVANE_JOBS:+-j "$DUNVANE_JOBS"}

mkdir -p "$pictures"
rm -f "$pictures"/*.png
# A home of its own: the editor reads and writes its settings and library
# there, so the user's theme and projects neither show in nor change by it.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" DUNVANE_GUIDE_PICTURES="$pictures" TAVREL_OPENGL=0 \
    xvfb-run -a -s "-screen 0 1920x1200x24" "$build_dir/tests/dunvane_guide_pictures"

ls -l "$pictures"
