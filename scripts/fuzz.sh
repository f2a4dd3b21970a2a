#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with Clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, writes their seed corpus with the project's own
# writers, and runs each target for a fixed time, as many side by side as
# there are build jobs. Fails on any crash,
# sanitizer report, time-out (an input slower than 30 s) or broken round trip;
# the inputs that failed are kept in <build folder>/findings/.
#
#   scripts/fuzz.sh [seconds per target] [target...]
#
# Seconds default to $DUNVANE_FUZZ_SECONDS, else 30. The build folder is
# $DUNVANE_FUZZ_BUILD_DIR, else build/fuzz; the corpus each run grows stays in
# <build folder>/corpus/<target> and is used again by the next run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-${DUNVANE_FUZZ_SECONDS:-30}}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(project_json plugin_state midi_file mcp_request auto_advance presence settings remove_tree
        midi_clip_import canthera_snapshot leader_sync)
fi
build_dir="${DUNVANE_FUZZ_BUILD_DIR:-$repo_root/build/fuzz}"

# Only what the fuzz programs link is built: no plug-in, tests or benchmarks,
# and of the window-free core only the layers the readers use (the import of
# the sibling's Sections maps notes with the Dictionary's code, but none of its
# built-in ideas).
build_fuzzers() {
    cmake -S "$repo_root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DDUNVANE_SANITIZERS=address,undefined -DDUNVANE_BUILD_FUZZERS=ON \
        -DDUNVANE_BUILD_TESTS=OFF -DDUNVANE_BUILD_BENCHMARKS=OFF -DDUNVANE_WARNINGS_AS_ERRORS=OFF \
        -DDUNVANE_CORE_LAYERS="kit;model;engine;midi;generators;dictionary_without_ideas"
    cmake --build "$build_dir" --target dunvane_fuzzers ${DUNVANE_JOBS:+-j "$DUNVANE_JOBS"}
}
phase "Fuzz build" build_fuzzers

rm -rf "$build_dir/seeds"
"$build_dir/fuzz/dunvane_fuzz_seeds" "$build_dir/seeds"
mkdir -p "$build_dir/findings" "$build_dir/logs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_fuzzer <target>: runs one target for the given time and prints one line
# on its coverage, or its log's end when it failed.
run_fuzzer() {
    local target="$1"
    local log="$build_dir/logs/$target.log"
    mkdir -p "$build_dir/corpus/$target"
    if "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$build_dir/findings/$target-" \
            "$build_dir/corpus/$target" "$build_dir/seeds/$target" >"$log" 2>&1; then
        # The last status line holds the coverage (edges) and features reached.
        local coverage runs
        coverage="$(grep -E '^#[0-9]+' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)"
        runs="$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)"
        echo "fuzz_$target: $runs runs in ${seconds} s ($((runs / seconds))/s), $coverage"
    else
        echo "fuzz_$target FAILED; its log follows ($log):"
        tail -n 60 "$log"
        return 1
    fi
}

# Each target runs on one core: as many run side by side as there are build
# jobs, and their reports follow in the order of the targets.
run_fuzzers() {
    local jobs="${DUNVANE_JOBS:-$(nproc)}" status=0 running=0 target
    for target in "${targets[@]}"; do
        if [ "$running" -ge "$jobs" ]; then
            wait -n || status=1
            running=$((running - 1))
        fi
        run_fuzzer "$target" >"$build_dir/logs/$target.summary" &
        running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do
        wait -n || status=1
        running=$((running - 1))
    done
    for target in "${targets[@]}"; do
        cat "$build_dir/logs/$target.summary"
    done
    return $status
}

phase "Fuzz runs" run_fuzzers
