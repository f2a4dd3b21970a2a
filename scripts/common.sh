# Shared settings of the build scripts; sourced, not run.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# JUCE stamps __DATE__/__TIME__ into juce_core; clones in other folders share the cache.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$repo_root"
export CCACHE_NOHASHDIR=1
# A miss costs the compile only: ccache takes the headers from the compiler's
# dependency file instead of running the preprocessor first, which on a new
# machine, where every compile misses, costs about 3% more CPU time.
export CCACHE_DEPEND=1

# configure_and_build <build folder> [cmake options...]
# DUNVANE_JOBS sets the number of build jobs (default: Ninja's, the cores + 2).
configure_and_build() {
    local build_dir="$1"
    shift
    cmake -S "$repo_root" -B "$build_dir" -G Ninja "$@"
    cmake --build "$build_dir" ${DUNVANE_JOBS:+-j "$DUNVANE_JOBS"}
}

# phase <name> <command> [arguments...]: runs the command. With
# DUNVANE_PHASE_LOG naming a file, also appends a line "<name><TAB><wall s><TAB>
# <user CPU s><TAB><system CPU s>" to it, the CPU time being that of every
# process the command ran (scripts/ci-time.sh reads it). A slow virtual machine
# can spend as long in the kernel as in the compiler: the two are kept apart.
phase() {
    local name="$1"
    shift
    if [ -z "${DUNVANE_PHASE_LOG:-}" ]; then
        "$@"
        return
    fi
    local started cpu_before user_before system_before user_after system_after
    started="$(date +%s.%N)"
    cpu_before="$(waited_children_cpu_ticks)"
    "$@"
    local cpu_after
    cpu_after="$(waited_children_cpu_ticks)"
    read -r user_before system_before <<<"$cpu_before"
    read -r user_after system_after <<<"$cpu_after"
    awk -v name="$name" -v started="$started" -v now="$(date +%s.%N)" \
        -v user=$((user_after - user_before)) -v kernel=$((system_after - system_before)) \
        -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%s\t%.1f\t%.1f\t%.1f\n", name, now - started, user / hz, kernel / hz }' >>"$DUNVANE_PHASE_LOG"
}

# The user and the system CPU time ("<user> <system>"), in clock ticks, of every
# child process this shell has waited for (fields 16 and 17 of /proc/<pid>/stat,
# read in this shell itself: a subshell would count its own children only).
waited_children_cpu_ticks() {
    local stat
    read -r stat </proc/$$/stat
    # The command name in parentheses may hold spaces: count fields after it.
    stat="${stat##*) }"
    local fields
    read -r -a fields <<<"$stat"
    # After the name, field 3 of the file is index 0: cutime is 16, cstime 17.
    echo "${fields[13]} ${fields[14]}"
}
