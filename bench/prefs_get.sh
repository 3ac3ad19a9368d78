#!/usr/bin/env bash
# `tavo prefs get` on a store of KEYS keys against the sqlite3 shell answering the same key, and the
# shell reading every row (what an open that checks the whole store costs at the least), the three taking
# turns so that a change in the machine's load falls on all alike. Prints the median wall time of each
# over RUNS runs, and the ratios.
#
#   bench/prefs_get.sh [BUILD_DIR] [KEYS] [RUNS]
#
# All run pinned to the same core (CPU, default 2) when taskset is there. Needs the sqlite3 shell (Debian
# package sqlite3).
set -euo pipefail
build="${1:-build}"
keys="${2:-10000}"
runs="${3:-41}"
tavo="$build/tools/tavo"
command -v sqlite3 > /dev/null || { echo "prefs_get: sqlite3 is missing (apt-get install sqlite3)" >&2; exit 2; }
[ -x "$tavo" ] || { echo "prefs_get: no $tavo (make build first)" >&2; exit 2; }
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${CPU:-2}")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The store as the game leaves it: the game's own keys and KEYS more, values of the sizes it keeps.
"$tavo" init --data-dir "$work" > /dev/null
sqlite3 "$work/prefs.db" > /dev/null <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $keys)
INSERT OR REPLACE INTO preferences (key, value)
SELECT printf('level.%05d.best', i), CASE WHEN i % 2 = 0 THEN i ELSE printf('player-%d-%s', i, hex(randomblob(16))) END FROM n;
SQL
key=$(printf 'level.%05d.best' $((keys / 2)))
[ "$("$tavo" prefs get "$key" --data-dir "$work")" = "$keys" ] || [ "$("$tavo" prefs get "$key" --data-dir "$work")" = "$((keys / 2))" ] \
    || { echo "prefs_get: tavo prefs get answered wrong" >&2; exit 1; }

# Wall time of one run of a command, in microseconds.
run_us() {
    local start end
    start=$(date +%s%N)
    "${pin[@]}" "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
median_ms() {
    printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
}

get_t=() one_t=() all_t=() help_t=()
for ((i = 0; i < runs; i++)); do
    get_t+=($(run_us "$tavo" prefs get "$key" --data-dir "$work"))
    one_t+=($(run_us sqlite3 -readonly "$work/prefs.db" "SELECT value FROM preferences WHERE key = '$key'"))
    all_t+=($(run_us sqlite3 -readonly "$work/prefs.db" "SELECT key, value FROM preferences"))
    help_t+=($(run_us "$tavo" --help))
done
get_ms=$(median_ms "${get_t[@]}")
one_ms=$(median_ms "${one_t[@]}")
all_ms=$(median_ms "${all_t[@]}")
help_ms=$(median_ms "${help_t[@]}")
echo "prefs_get: $keys keys, $runs runs each, interleaved, median wall time"
echo "  tavo prefs get:                        $get_ms ms"
echo "  sqlite3 shell, the same key:           $one_ms ms"
echo "  sqlite3 shell, every row (bare SELECT): $all_ms ms"
echo "  tavo --help (loading the program):     $help_ms ms"
awk -v g="$get_ms" -v o="$one_ms" -v a="$all_ms" 'BEGIN {
    printf "  ratio: %.2f against the shell answering the key, %.2f against the bare SELECT of every row\n", g / o, g / a }'
