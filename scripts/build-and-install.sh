#!/usr/bin/env bash
# Installs what is missing, builds Dunvane in Release and installs Dunvane.vst3 into ~/.vst3.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/install-deps.sh"
configure_and_build "$repo_root/build/release" -DCMAKE_BUILD_TYPE=Release
cmake --install "$repo_root/build/release" --component vst3
echo "Installed Dunvane.vst3 into $(grep -E '^DUNVANE_VST3_INSTALL_DIR' "$repo_root/build/release/CMakeCache.txt" | cut -d= -f2)"
