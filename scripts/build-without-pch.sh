#!/usr/bin/env bash
# Builds every target without precompiled headers and with every test file
# compiled on its own, in build/no-pch: a file that compiles only because a
# precompiled header or a batch mate brought in what it uses fails here. Run
# it before landing a change that adds or moves includes; CI checks the same
# for the window-free core through the fuzz build, which uses no precompiled
# headers.
#
# usage: build-without-pch.sh [cmake options...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure_and_build "$repo_root/build/no-pch" -DCMAKE_BUILD_TYPE=Release -DDUNVANE_PRECOMPILED_HEADERS=OFF -DDUNVANE_BATCHES=OFF "$@"
