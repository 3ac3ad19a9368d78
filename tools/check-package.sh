#!/usr/bin/env bash
# The installed package as other games meet it. For each compiler and build type: the SDK alone is built
# as a game's build would build it (warnings are not errors there), installed to a prefix, and two games
# are built out of tree against it and run: examples/hello-tavo (a program that sets no C++ standard of its
# own) and examples/hello-plugin (a game that is a shared library, loaded by a launcher, with a namespace
# `platform` of its own). Then the same with the SDK's libraries shared (BUILD_SHARED_LIBS=ON).
#
#     tools/check-package.sh [--quick] [--strict] [BUILD_DIR]      (default: build-package)
#
# --quick checks g++ with Release (static) and RelWithDebInfo (shared) only. The warnings each SDK build
# printed are counted at the end; a build with any fails the check only under --strict.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set /p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
quick=0
strict=0
build=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --strict) strict=1 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "check-package: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) build=$1 ;;
  esac
  shift
done
build=$(realpath -m "${build:-build-package}")
jobs=${JOBS:-$(nproc)}
mkdir -p "$build"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

failures=0
warnings_total=0

# check NAME COMPILER BUILD_TYPE SHARED
check() {
  local name=$1 cxx=$2 type=$3 shared=$4
  local dir="$build/$name" prefix="$build/$name/prefix" start=$SECONDS
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir/sdk" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE="$type" -DBUILD_SHARED_LIBS="$shared" \
      -DTAVO_BUILD_GAME=OFF -DTAVO_BUILD_TOOLS=OFF -DRINGROLL_TESTS=OFF -DRINGROLL_BENCH=OFF \
      -DCMAKE_INSTALL_PREFIX="$prefix" > "$dir/sdk-configure.log" 2>&1; then
    echo "package: $name: the SDK does not configure ($dir/sdk-configure.log)"; tail -n 20 "$dir/sdk-configure.log"
    failures=$((failures + 1)); return
  fi
  if ! cmake --build "$dir/sdk" -j"$jobs" > "$dir/sdk-build.log" 2>&1; then
    echo "package: $name: the SDK does not build ($dir/sdk-build.log)"; grep -m 20 -E "error|warning" "$dir/sdk-build.log" || true
    failures=$((failures + 1)); return
  fi
  local warnings
  warnings=$(grep -c "warning:" "$dir/sdk-build.log" || true)
  warnings_total=$((warnings_total + warnings))
  rm -rf "$prefix"
  cmake --install "$dir/sdk" > /dev/null
  # Games of their own, built with the same compiler and build type against the installed package.
  local game
  for game in hello-tavo hello-plugin; do
    if ! { cmake -S "examples/$game" -B "$dir/$game" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_PREFIX_PATH="$prefix" && cmake --build "$dir/$game" -j"$jobs"; } > "$dir/$game.log" 2>&1; then
      echo "package: $name: $game does not build against the package ($dir/$game.log)"; tail -n 20 "$dir/$game.log"
      failures=$((failures + 1)); return
    fi
  done
  rm -rf "$data"/*
  if ! "$dir/hello-tavo/hello-tavo" --data-dir "$data/hello" > "$dir/hello.out" 2> "$dir/hello.err" \
      || ! grep -q "^ad shown: levelend_it" "$dir/hello.out"; then
    echo "package: $name: hello-tavo failed"; cat "$dir/hello.out"; tail -n 20 "$dir/hello.err"
    failures=$((failures + 1)); return
  fi
  if ! "$dir/hello-plugin/hello-launcher" "$dir/hello-plugin/libhello-game.so" "$data/plugin" > "$dir/plugin.out" \
      2> "$dir/plugin.err" || ! grep -q "^hello-game on tavo .*: run 1, " "$dir/plugin.out" \
      || ! grep -q "^hello-game: starting$" "$dir/plugin.out"; then
    echo "package: $name: the game built as a shared library failed"; cat "$dir/plugin.out"; tail -n 20 "$dir/plugin.err"
    failures=$((failures + 1)); return
  fi
  echo "package: $name: built, installed, both games run ($warnings warnings, $((SECONDS - start)) s)"
}

started=$SECONDS
if [ $quick -eq 1 ]; then
  check g++-Release g++ Release OFF
  check g++-RelWithDebInfo-shared g++ RelWithDebInfo ON
else
  for cxx in g++ clang++; do
    for type in Debug Release RelWithDebInfo MinSizeRel; do
      check "$cxx-$type" "$cxx" "$type" OFF
    done
    check "$cxx-RelWithDebInfo-shared" "$cxx" RelWithDebInfo ON
  done
fi
echo "package: $((SECONDS - started)) s in all, $warnings_total warnings in the SDK's builds"
if [ $failures -gt 0 ]; then echo "package: $failures of the checks failed"; exit 1; fi
if [ $strict -eq 1 ] && [ $warnings_total -gt 0 ]; then echo "package: warnings under --strict"; exit 1; fi
echo "package: passed"
