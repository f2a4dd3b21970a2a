#!/usr/bin/env bash
# Times CI (.ci/run) as a new machine runs it: on a fresh clone of this
# repository and with an empty compiler cache, optionally on a given number of
# cores only, and prints the wall time and the CPU time of each phase (install,
# each build, each test run, the Windows build) and the disk space the builds
# take.
#
# usage: scripts/ci-time.sh [--cores N] [--warm] [--keep] [revision]
#   --cores N   run on the first N cores only (taskset), as a machine with N cores
#   --warm      use this machine's compiler cache instead of an empty one
#   --keep      keep the clone and its builds (printed at the end)
#   revision    what to clone (default: HEAD); uncommitted changes are not taken
#
# Packages already installed here are not installed again, so the install phase
# shows only what was missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cores=""
warm=0
keep=0
revision=HEAD
while [ $# -gt 0 ]; do
    case "$1" in
        --cores)
            cores="${2:?--cores needs a number}"
            shift 2
            ;;
        --warm)
            warm=1
            shift
            ;;
        --keep)
            keep=1
            shift
            ;;
        -*)
            echo "unknown option: $1" >&2
            exit 2
            ;;
        *)
            revision="$1"
            shift
            ;;
    esac
done

work="$(mktemp -d "${TMPDIR:-/tmp}/dunvane-ci-time.XXXXXX")"
if [ "$keep" -eq 0 ]; then
    trap 'rm -rf "$work"' EXIT
fi

git clone -q --no-local "$repo_root" "$work/dunvane"
git -C "$work/dunvane" checkout -q "$(git -C "$repo_root" rev-parse "$revision")"

export DUNVANE_PHASE_LOG="$work/phases.tsv"
: >"$DUNVANE_PHASE_LOG"
if [ "$warm" -eq 0 ]; then
    export CCACHE_DIR="$work/ccache"
fi
# The number of jobs follows the cores the run may use, as on a real machine.
unset DUNVANE_JOBS

pin=()
if [ -n "$cores" ]; then
    pin=(taskset -c "0-$((cores - 1))")
fi

echo "CI on a fresh clone of $(git -C "$work/dunvane" rev-parse --short HEAD) in $work" \
    "($([ "$warm" -eq 1 ] && echo "warm" || echo "empty") compiler cache, ${cores:-$(nproc)} cores)"
status=0
cd "$work/dunvane"
phase "CI in all" "${pin[@]}" .ci/run >"$work/ci.log" 2>&1 || status=$?
cd "$repo_root"

printf '\n%-28s %10s %10s %10s %10s\n' "phase" "wall" "user" "system" "CPU"
awk -F'\t' '{ printf "%-28s %8.1f m %8.1f m %8.1f m %8.1f m\n", $1, $2 / 60, $3 / 60, $4 / 60, ($3 + $4) / 60 }' "$DUNVANE_PHASE_LOG"
printf '\nDisk space of the builds: %s\n' "$(du -sh "$work/dunvane/build" | cut -f1)"
if [ "$warm" -eq 0 ]; then
    # CI leaves an empty cache unused (CCACHE_DISABLE), so there may be none.
    printf 'Compiler cache: %s\n' "$( (du -sh "$CCACHE_DIR" 2>/dev/null || echo "none") | cut -f1)"
fi
if [ "$status" -ne 0 ]; then
    echo "CI FAILED (exit status $status); the end of its log ($work/ci.log) follows:"
    tail -n 60 "$work/ci.log"
    keep=1
    trap - EXIT
fi
if [ "$keep" -eq 1 ]; then
    echo "Kept: $work"
fi
exit "$status"
