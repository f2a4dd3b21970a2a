#!/usr/bin/env bash
# The audio thread's two sanitizer checks, each built only with the programs
# it runs (scripts/test.sh calls this after its own two runs):
# - ThreadSanitizer over the tests where threads meet: the processor and its
#   snapshots, block processing, the preview player, the plug-in state, the
#   MCP bridge, the settings store and the shared auto-advance file;
# - RealtimeSanitizer (clang) over the real-time scenarios of block
#   processing, each block called through a nonblocking function.
# Usage: scripts/test-realtime.sh [thread|realtime]... (both when none given)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

checks=("$@")
if [ ${#checks[@]} -eq 0 ]; then
    checks=(thread realtime)
fi

jobs="${DUNVANE_JOBS:-$(nproc)}"
# The programs both checks run need the layers up to the engine only.
engine_layers="kit;model;engine"

# run_program <build folder> <program> [gtest arguments...]: the programs run
# outside CTest here, so they get the HOME that CTest would give them.
run_program() {
    local build_dir="$1" program="$2"
    shift 2
    mkdir -p "$build_dir/tests/home"
    echo "== $program $*"
    HOME="$build_dir/tests/home" xvfb-run -a "$build_dir/tests/$program" --gtest_brief=1 "$@"
}

# build_programs <build folder> <program>... -- <cmake options>...: configures
# the build and builds only the given programs.
build_programs() {
    local build_dir="$1" programs=()
    shift
    while [ "$1" != "--" ]; do
        programs+=("$1")
        shift
    done
    shift
    cmake -S "$repo_root" -B "$build_dir" -G Ninja "$@"
    cmake --build "$build_dir" --target "${programs[@]}" -j "$jobs"
}

run_thread_sanitizer_tests() {
    local build_dir="$1"
    run_program "$build_dir" dunvane_engine_tests
    # Of the kit, the MCP bridge and the pieces that other threads and
    # processes share.
    run_program "$build_dir" dunvane_kit_tests --gtest_filter='Mcp*:SettingsStore*:SharedAutoAdvance*'
}

run_thread_sanitizer() {
    local build_dir="$repo_root/build/tsan"
    local programs=(dunvane_engine_tests dunvane_kit_tests)
    phase "ThreadSanitizer build" build_programs "$build_dir" "${programs[@]}" -- \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNVANE_SANITIZERS=thread -DDUNVANE_BUILD_BENCHMARKS=OFF \
        -DDUNVANE_CORE_LAYERS="$engine_layers"

    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    phase "ThreadSanitizer tests" run_thread_sanitizer_tests "$build_dir"
}

run_realtime_sanitizer() {
    local build_dir="$repo_root/build/rtsan"
    phase "RealtimeSanitizer build" build_programs "$build_dir" dunvane_block_realtime_tests -- \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
        -DDUNVANE_SANITIZERS=realtime -DDUNVANE_BUILD_BENCHMARKS=OFF -DDUNVANE_CORE_LAYERS="$engine_layers"

    export RTSAN_OPTIONS="halt_on_error=1"
    phase "RealtimeSanitizer tests" run_program "$build_dir" dunvane_block_realtime_tests
}

for check in "${checks[@]}"; do
    case "$check" in
        thread) run_thread_sanitizer ;;
        realtime) run_realtime_sanitizer ;;
        *)
            echo "unknown check: $check (thread or realtime)" >&2
            exit 2
            ;;
    esac
done
