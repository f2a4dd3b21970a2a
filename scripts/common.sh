# Shared settings of the build scripts; sourced, not run.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# JUCE stamps __DATE__/__TIME__ into juce_core; clones in other folders share the cache.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$repo_root"
export CCACHE_NOHASHDIR=1

# configure_and_build <build folder> [cmake options...]
# DUNVANE_JOBS sets the number of build jobs (default: Ninja's, the cores + 2).
configure_and_build() {
    local build_dir="$1"
    shift
    cmake -S "$repo_root" -B "$build_dir" -G Ninja "$@"
    cmake --build "$build_dir" ${DUNVANE_JOBS:+-j "$DUNVANE_JOBS"}
}
