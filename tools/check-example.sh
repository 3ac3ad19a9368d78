#!/usr/bin/env bash
# Builds the SDK alone (no game, no tools: neither SDL nor Bullet), installs it to a prefix, builds the
# example game examples/hello-tavo out of tree against the installed package and runs it.
#
#     tools/check-example.sh [BUILD_DIR]      (default: build-sdk)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-sdk}")
prefix="$build/prefix"
jobs=$(nproc)

echo "example: configuring the SDK alone in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_BUILD_GAME=OFF -DTAVO_BUILD_TOOLS=OFF \
  -DRINGROLL_TESTS=OFF -DRINGROLL_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix" > "$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
echo "example: building and installing the SDK to $prefix"
cmake --build "$build" -j"$jobs" > "$build.build.log" 2>&1 || { tail -n 40 "$build.build.log"; exit 1; }
rm -rf "$prefix"
cmake --install "$build" > /dev/null
echo "example: building examples/hello-tavo against the installed package"
cmake -S examples/hello-tavo -B "$build/hello" -DCMAKE_PREFIX_PATH="$prefix" > "$build/hello.configure.log" 2>&1 \
  || { cat "$build/hello.configure.log"; exit 1; }
cmake --build "$build/hello" -j"$jobs" > "$build/hello.build.log" 2>&1 || { cat "$build/hello.build.log"; exit 1; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
echo "example: running hello-tavo (log: $build/hello.log)"
"$build/hello/hello-tavo" --data-dir "$data" > "$build/hello.out" 2> "$build/hello.log" \
  || { cat "$build/hello.out"; tail -n 20 "$build/hello.log"; exit 1; }
cat "$build/hello.out"
# What a user of the example expects to see: its own start-up, its own package in the requests, a level-end ad.
grep -q "^Hello Tavo: run 1, " "$build/hello.out"
grep -q "^configuration requests name com.example.hellotavo$" "$build/hello.out"
grep -q "^ad shown: levelend_it" "$build/hello.out"
[ -f "$data/prefs.db" ] && [ -f "$data/events.db" ]
echo "example: passed"
