#!/usr/bin/env bash
# Builds the SDK alone (no game, no tools: neither SDL nor Bullet), installs it to a prefix, builds the
# integration guide's project (docs/integration.md's code blocks put together, with the assets of
# examples/hello-tavo, whose files they are) out of tree against the installed package and runs it.
#
#     [JOBS=N] tools/check-example.sh [BUILD_DIR]      (default: build-sdk; JOBS: build jobs, default nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-sdk}")
prefix="$build/prefix"
jobs=${JOBS:-$(nproc)}  # make passes JOBS

mkdir -p "$build"
echo "example: configuring the SDK alone in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_BUILD_GAME=OFF -DTAVO_BUILD_TOOLS=OFF \
  -DRINGROLL_TESTS=OFF -DRINGROLL_BENCH=OFF -DRINGROLL_WERROR=ON -DCMAKE_INSTALL_PREFIX="$prefix" > "$build/sdk-configure.log" 2>&1 \
  || { cat "$build/sdk-configure.log"; exit 1; }
echo "example: building and installing the SDK to $prefix"
cmake --build "$build" -j"$jobs" > "$build/sdk-build.log" 2>&1 || { tail -n 40 "$build/sdk-build.log"; exit 1; }
rm -rf "$prefix"
cmake --install "$build" > /dev/null
echo "example: every installed header compiles on its own"
for header in $(cd "$prefix/include" && find tavo -name '*.h' | sort); do
  echo "#include <$header>" | c++ -std=c++20 -fsyntax-only -Wall -Wextra -I "$prefix/include" -x c++ - \
    || { echo "example: $header does not compile on its own"; exit 1; }
done
echo "example: building the project of docs/integration.md's code blocks against the installed package"
rm -rf "$build/guide"
python3 tools/guide-project.py docs/integration.md "$build/guide" > /dev/null
cp -r examples/hello-tavo/assets "$build/guide/assets"
cmake -S "$build/guide" -B "$build/hello" -DCMAKE_PREFIX_PATH="$prefix" > "$build/hello.configure.log" 2>&1 \
  || { cat "$build/hello.configure.log"; exit 1; }
cmake --build "$build/hello" -j"$jobs" > "$build/hello.build.log" 2>&1 || { cat "$build/hello.build.log"; exit 1; }

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
echo "example: running hello-tavo (log: $build/hello.log)"
"$build/hello/hello-tavo" --data-dir "$data" > "$build/hello.out" 2> "$build/hello.log" \
  || { cat "$build/hello.out"; tail -n 20 "$build/hello.log"; exit 1; }
cat "$build/hello.out"
# What a user of the example expects to see: its own start-up, its own package in the requests, a level-end
# ad, the refresh's end; then all of it again on a second host, in the second profile's own data folder.
expect() {
  [ "$(grep -c "$1" "$build/hello.out")" -eq "$2" ] || { echo "example: expected $2 lines matching $1"; exit 1; }
}
expect "^Hello Tavo: run 1, " 2
expect "^configuration requests name com.example.hellotavo$" 2
expect "^ad shown: levelend_it" 2
expect "^remote refresh ended$" 2
expect "^second profile$" 1
[ -f "$data/prefs.db" ] && [ -f "$data/events.db" ]
[ -f "$data/second-profile/prefs.db" ] && [ -f "$data/second-profile/events.db" ]

# The same example in a game's build that takes the SDK's source tree with add_subdirectory.
echo "example: building hello-tavo with the SDK's source tree taken by add_subdirectory"
wrapper="$build/subdir"
mkdir -p "$wrapper/src"
cat > "$wrapper/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(hello_wrapper LANGUAGES CXX)
add_subdirectory("$PWD" tavo)
add_subdirectory("$PWD/examples/hello-tavo" hello)
CMAKE
cmake -S "$wrapper/src" -B "$wrapper/build" > "$wrapper/configure.log" 2>&1 || { cat "$wrapper/configure.log"; exit 1; }
cmake --build "$wrapper/build" -j"$jobs" > "$wrapper/build.log" 2>&1 || { tail -n 40 "$wrapper/build.log"; exit 1; }
rm -rf "$data"/*
"$wrapper/build/hello/hello-tavo" --data-dir "$data" > "$wrapper/hello.out" 2> "$wrapper/hello.log" \
  || { cat "$wrapper/hello.out"; tail -n 20 "$wrapper/hello.log"; exit 1; }
grep -q "^configuration requests name com.example.hellotavo$" "$wrapper/hello.out"
echo "example: passed"
