#!/usr/bin/env bash
# Runs every window and host test of a build several times side by side, as
# the suite runs them, while busy loops keep twice as many processes as there
# are cores running, and prints how often each test failed. A window test that
# waits for time instead of states fails here long before it fails CI.
#
# usage: scripts/stress-window-tests.sh [rounds] [build folder]
#   rounds        how many times every test runs (default 10)
#   build folder  a built test tree (default build/release)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rounds="${1:-10}"
build_dir="${2:-$repo_root/build/release}"
jobs="${DUNVANE_JOBS:-$(nproc)}"
# The tests that open windows, press keys, move the pointer or load the
# plug-in into the test host.
selection='Window|Real|^Host'

if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
    echo "rounds must be a whole number above 0, not '$rounds'" >&2
    exit 2
fi
if [ ! -f "$build_dir/CTestTestfile.cmake" ]; then
    echo "no built tests in $build_dir: build first (scripts/test.sh or configure_and_build)" >&2
    exit 2
fi

loads=()
stop_load() {
    [ ${#loads[@]} -eq 0 ] || kill "${loads[@]}" 2>/dev/null || true
}
trap stop_load EXIT
for _ in $(seq $((2 * $(nproc)))); do
    (while :; do :; done) &
    loads+=($!)
done

tests_run="$(ctest --test-dir "$build_dir" -N -R "$selection" | awk '/^Total Tests:/ { print $3 }')"
failures="$(mktemp)"
trap 'stop_load; rm -f "$failures"' EXIT
echo "Stress: $tests_run window and host tests, $rounds rounds, -j $jobs, beside ${#loads[@]} busy loops"

for round in $(seq "$rounds"); do
    log="$build_dir/Testing/Temporary/LastTestsFailed.log"
    rm -f "$log"
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --test-dir "$build_dir" -R "$selection" -j "$jobs" --output-on-failure \
        >"$build_dir/stress-round-$round.log" 2>&1 || true
    failed_now=0
    if [ -f "$log" ]; then
        cut -d: -f2- "$log" >>"$failures"
        failed_now="$(wc -l <"$log")"
    fi
    echo "round $round: $failed_now failed"
done

total="$(wc -l <"$failures")"
echo "Stress: $total failures in $rounds rounds of $tests_run tests"
if [ "$total" -gt 0 ]; then
    echo "failures per test (logs: $build_dir/stress-round-<n>.log):"
    sort "$failures" | uniq -c | sort -rn
    exit 1
fi
