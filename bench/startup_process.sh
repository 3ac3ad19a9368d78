#!/usr/bin/env bash
# Whole-process start-up: `tavo init` against the start-up floor as a program of its own (startup_floor:
# reading and parsing both packaged configurations, opening both stores, one durable write), each run
# RUNS times on its own data folder that earlier runs have already set up (a player's later starts), and
# `tavo --help` (loading the program and its libraries, no work) against the floor program run without
# arguments (loading alone) beside them, the four taking turns. Prints the median wall time of each and
# the ratios.
#
#   bench/startup_process.sh [BUILD_DIR] [RUNS]
#
# All four run pinned to the same core (CPU, default 2) when taskset is there, so they meet the same machine.
set -euo pipefail
build="${1:-build}"
runs="${2:-41}"
assets="$(cd "$(dirname "$0")/.." && pwd)/assets"
tavo="$build/tools/tavo"
floor="$build/bench/startup_floor"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tavo" "$work/floor"
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${CPU:-2}")

# Wall time of one run of a command, in microseconds.
run_us() {
    local start end
    start=$(date +%s%N)
    "${pin[@]}" "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

# The median of a list of microsecond times, in milliseconds.
median_ms() {
    printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
}

"$tavo" init --data-dir "$work/tavo" > /dev/null
"$floor" "$assets" "$work/floor"
echo "startup_process: $runs runs each, interleaved (one of each in turn), median wall time${pin:+, pinned to core ${CPU:-2}}"
# One of each in turn, so that a change in the machine's load falls on all four alike.
floor_t=() init_t=() help_t=() load_t=()
for ((i = 0; i < runs; i++)); do
    floor_t+=($(run_us "$floor" "$assets" "$work/floor"))
    init_t+=($(run_us "$tavo" init --assets "$assets" --data-dir "$work/tavo"))
    help_t+=($(run_us "$tavo" --help))
    load_t+=($(run_us "$floor"))
done
floor_ms=$(median_ms "${floor_t[@]}")
init_ms=$(median_ms "${init_t[@]}")
help_ms=$(median_ms "${help_t[@]}")
load_ms=$(median_ms "${load_t[@]}")
echo "  startup_floor (the floor's work, bare libraries): $floor_ms ms"
echo "  tavo init:                                       $init_ms ms"
echo "  tavo --help (loading the program and libraries): $help_ms ms"
echo "  startup_floor without arguments (loading only):  $load_ms ms"
awk -v a="$init_ms" -v b="$floor_ms" -v h="$help_ms" -v l="$load_ms" 'BEGIN {
    printf "  ratio tavo init / floor: %.2f; loading tavo costs %.2f ms more than loading the floor\n", a / b, h - l }'
