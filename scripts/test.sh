#!/usr/bin/env bash
# Builds and runs the whole test suite twice: in Release, and with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the sanitizer checks
# of the audio thread.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$repo_root/scripts/install-deps.sh"
"$repo_root/scripts/check-sources.sh"

jobs="$(nproc)"

run_tests() {
    # Tests that open windows need a display; the rest do not mind one.
    xvfb-run -a ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
}

configure_and_build "$repo_root/build/release" -DCMAKE_BUILD_TYPE=Release
run_tests "$repo_root/build/release"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
configure_and_build "$repo_root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDUNVANE_SANITIZERS=address,undefined -DDUNVANE_BUILD_BENCHMARKS=OFF
run_tests "$repo_root/build/asan"

# The audio thread's sanitizer checks (ThreadSanitizer, RealtimeSanitizer).
"$repo_root/scripts/test-realtime.sh"
