#!/usr/bin/env bash
# Runs one test of a test program as an ordinary user, and fails if it skips.
#
# Tests of file modes (an unreadable file, a read-only folder) prove nothing as
# root, who reads and writes everything, so they skip as root. CI runs as root:
# there this script runs the test as a throwaway system user (no home, no login
# shell, no password), created on first use, with a fresh HOME of its own.
#
# usage: run-unprivileged.sh <test program> <test name>
set -euo pipefail

program="$1"
test="$2"
user=dunvane-unprivileged

command=("$program" "--gtest_filter=$test")
if [ "$(id -u)" -eq 0 ]; then
    if ! id -u "$user" >/dev/null 2>&1; then
        # Another test may create the user at the same moment.
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$user" 2>/dev/null || id -u "$user" >/dev/null
    fi
    home="$(mktemp -d)"
    trap 'rm -rf "$home"' EXIT
    chown "$user:$user" "$home"
    export HOME="$home"
    command=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups -- "${command[@]}")
fi

output="$("${command[@]}" 2>&1)" || status=$?
echo "$output"
if [ "${status:-0}" -ne 0 ]; then
    exit "$status"
fi
if grep -q '^\[  SKIPPED \]' <<<"$output" || ! grep -q '^\[  PASSED  \] 1 test' <<<"$output"; then
    echo "run-unprivileged.sh: $test did not run and pass" >&2
    exit 1
fi
