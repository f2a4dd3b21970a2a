#!/usr/bin/env bash
# Builds and runs the whole test suite twice: in Release, and with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the audio thread's two
# sanitizer checks, each building only the programs it runs
# (scripts/test-realtime.sh); then runs each fuzz target for a short fixed time
# (scripts/fuzz.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/install-deps.sh"
phase "Source checks" "$repo_root/scripts/check-sources.sh"

jobs="${DUNVANE_JOBS:-$(nproc)}"

run_tests() {
    # Tests that open windows need a display; the rest do not mind one. The
    # tests come and go side by side, and a server that resets whenever its
    # last client leaves can drop a client that connects during the reset.
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}

phase "Release build" configure_and_build "$repo_root/build/release" -DCMAKE_BUILD_TYPE=Release
phase "Release tests" run_tests "$repo_root/build/release"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A process per suite: most of a short test's time under the sanitizers is the
# start and the leak check of its process.
phase "ASan+UBSan build" configure_and_build "$repo_root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDUNVANE_SANITIZERS=address,undefined -DDUNVANE_BUILD_BENCHMARKS=OFF -DDUNVANE_TEST_PROCESSES=SUITE
phase "ASan+UBSan tests" run_tests "$repo_root/build/asan"
unset ASAN_OPTIONS UBSAN_OPTIONS

"$repo_root/scripts/test-realtime.sh" thread realtime

"$repo_root/scripts/fuzz.sh" "${DUNVANE_FUZZ_SECONDS:-30}"
