#!/usr/bin/env bash
# `tavo events` over a large event store (one left by an older version that kept every event) against the
# sqlite3 shell printing the same rows as tab-separated text, both to /dev/null. Prints the median wall time
# and the peak memory of each over RUNS runs, and the ratios.
#
#   bench/events_listing.sh [BUILD_DIR] [EVENTS] [RUNS]
#
# Both run pinned to the same core (CPU, default 2) when taskset is there, so they meet the same machine.
# Needs the sqlite3 shell (Debian package sqlite3) and /usr/bin/time.
set -euo pipefail
build="${1:-build}"
events="${2:-1000000}"
runs="${3:-5}"
tavo="$build/tools/tavo"
for tool in sqlite3 /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "events_listing: $tool is missing (apt-get install sqlite3 time)" >&2; exit 2; }
done
[ -x "$tavo" ] || { echo "events_listing: no $tavo (make build first)" >&2; exit 2; }
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${CPU:-2}")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "events_listing: writing a store of $events events..." >&2
sqlite3 "$work/events.db" > /dev/null <<SQL
PRAGMA journal_mode = WAL;
CREATE TABLE events (seq INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL, vendor TEXT NOT NULL,
                     name TEXT NOT NULL, params TEXT NOT NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $events)
INSERT INTO events (time, vendor, name, params)
SELECT 638000000000000000 + i * 10000000, 'umeng', 'level_end', 'reporter,unity|level,' || (i % 500) FROM n;
SQL

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# "median-seconds median-peak-KB" of RUNS runs of a command.
measure() {
    local out="$work/times"
    : > "$out"
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f '%e %M' -a -o "$out" "${pin[@]}" "$@" > /dev/null
    done
    echo "$(awk '{print $1}' "$out" | median) $(awk '{print $2}' "$out" | median)"
}

read -r tavo_s tavo_kb < <(measure "$tavo" events --data-dir "$work")
read -r shell_s shell_kb < <(measure sqlite3 -readonly -separator $'\t' "$work/events.db" \
    "SELECT seq, time, vendor, name, params FROM events ORDER BY seq")
awk -v ts="$tavo_s" -v tk="$tavo_kb" -v ss="$shell_s" -v sk="$shell_kb" -v n="$events" 'BEGIN {
    printf "tavo events (%d events): %.2f s, %.1f MB peak\n", n, ts, tk / 1024
    printf "sqlite3 shell, same rows: %.2f s, %.1f MB peak\n", ss, sk / 1024
    printf "ratio: %.2f time, %.2f peak memory\n", ts / ss, tk / sk }'
