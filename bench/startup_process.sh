#!/usr/bin/env bash
# Whole-process start-up: `tavo init` against the start-up floor as a program of its own (startup_floor:
# reading and parsing both packaged configurations, opening both stores, one durable write), each run
# RUNS times on its own data folder that earlier runs have already set up (a player's later starts), and
# `tavo --help` (loading the program and its libraries, no work) against the floor program run without
# arguments (loading alone) beside them. Prints the median wall time of
# each and the ratios.
#
#   bench/startup_process.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="${1:-build}"
runs="${2:-41}"
assets="$(cd "$(dirname "$0")/.." && pwd)/assets"
tavo="$build/tools/tavo"
floor="$build/bench/startup_floor"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tavo" "$work/floor"

# Median of RUNS wall times of a command, in milliseconds.
median_ms() {
    local times=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
}

"$tavo" init --data-dir "$work/tavo" > /dev/null
"$floor" "$assets" "$work/floor"
echo "startup_process: $runs runs each, median wall time"
floor_ms=$(median_ms "$floor" "$assets" "$work/floor")
init_ms=$(median_ms "$tavo" init --assets "$assets" --data-dir "$work/tavo")
help_ms=$(median_ms "$tavo" --help)
load_ms=$(median_ms "$floor")
echo "  startup_floor (the floor's work, bare libraries): $floor_ms ms"
echo "  tavo init:                                       $init_ms ms"
echo "  tavo --help (loading the program and libraries): $help_ms ms"
echo "  startup_floor without arguments (loading only):  $load_ms ms"
awk -v a="$init_ms" -v b="$floor_ms" -v h="$help_ms" -v l="$load_ms" 'BEGIN {
    printf "  ratio tavo init / floor: %.2f; loading tavo costs %.2f ms more than loading the floor\n", a / b, h - l }'
