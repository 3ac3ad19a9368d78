#!/usr/bin/env bash
# Builds the C and C++ libraries of the browser build with emscripten, from Debian's source packages:
# SDL2, freetype, SDL2_ttf, Bullet (collision, dynamics, linear math), the SQLite amalgamation and zlib,
# all static, plus nlohmann-json's headers. The result is a prefix (include/, lib/, lib/pkgconfig/) that
# `make web` hands to CMake.
#
#   tools/build-web-libs.sh [--cache DIR] [--jobs N] [--print-prefix] [--help]
#
# The prefix is cached: DIR (default $TAVO_WEB_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/tavo-web) holds one
# folder per key, the key being a hash of the emscripten version, the source packages' versions and this
# script (whose text holds every flag). A prefix is used only once its build finished (a stamp file), so an
# interrupted build starts again. From scratch it takes a few minutes, most of it SDL's configure step.
# Needs emscripten, cmake, ninja, dpkg-dev and a deb-src entry (tools/install-deps.sh --web sets them up).
set -euo pipefail
trap 'echo "build-web-libs: failed at line $LINENO" >&2' ERR

cache="${TAVO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavo-web}"
jobs=$(nproc)
print_prefix=0
while (($#)); do
  case "$1" in
    --cache) cache="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --print-prefix) print_prefix=1; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-web-libs: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

# Debian's node cannot find emscripten's JavaScript modules (acorn) unless told where Debian keeps them.
export NODE_PATH=/usr/share/nodejs
packages=(libsdl2 freetype libsdl2-ttf bullet sqlite3 zlib)

say() { [[ $print_prefix == 1 ]] || echo "build-web-libs: $*"; }
die() { echo "build-web-libs: $*" >&2; exit 1; }

command -v emcc >/dev/null || die "emcc not found; run tools/install-deps.sh --web"
command -v apt-get >/dev/null || die "apt-get not found: the sources come from Debian's source packages"

emver=$(emcc --version 2>/dev/null | head -n1)
versions=""
for p in "${packages[@]}"; do
  # awk reads to the end: a reader that stops early would end apt-cache with SIGPIPE (and pipefail).
  v=$(apt-cache showsrc "$p" 2>/dev/null | awk '/^Version:/ && v == "" {v = $2} END {print v}')
  [[ -n "$v" ]] || die "no source package $p known to apt (is there a deb-src entry? tools/install-deps.sh --web)"
  versions+="$p=$v "
done
key=$( { echo "$emver"; echo "$versions"; cat "$0"; } | sha256sum | cut -c1-16)
root="$cache/$key"
prefix="$root/prefix"

if [[ -f "$root/done" ]]; then
  say "cached: $prefix ($versions)"
  [[ $print_prefix == 1 ]] && echo "$prefix"
  exit 0
fi
[[ $print_prefix == 1 ]] && die "not built yet; run tools/build-web-libs.sh"

say "building into $root ($emver; $versions; $jobs jobs)"
rm -rf "$root"
mkdir -p "$root/src" "$root/build" "$prefix/include" "$prefix/lib/pkgconfig"
log="$root/build.log"
: > "$log"
step() {  # step NAME COMMAND...: runs COMMAND with its output in the log, says how long it took
  local name="$1"; shift
  local t0=$SECONDS
  say "  $name ..."
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "$name failed (whole log: $log)"
  fi
  say "  $name done in $((SECONDS - t0)) s"
}

fetch() {
  cd "$root/src"
  apt-get source --download-only "${packages[@]}"
  for t in *.orig.tar.*; do tar xf "$t"; done
}
step "downloading the source packages" fetch

srcdir() { find "$root/src" -maxdepth 1 -type d -iname "$1" | head -n1; }
sdl=$(srcdir 'SDL2-2*')
ft=$(srcdir 'freetype-2*')
ttf=$(srcdir 'SDL2_ttf-*')
bullet=$(srcdir 'bullet3-*')
sqlite=$(srcdir 'sqlite*')
zlib=$(srcdir 'zlib-1*')
for d in "$sdl" "$ft" "$ttf" "$bullet" "$sqlite" "$zlib"; do [[ -d "$d" ]] || die "a source folder is missing in $root/src"; done

# Compiled for size: -Oz, and -flto so that the page's link optimises them with its own code and keeps only
# what the game reaches (the page is a download). With SDL's unused subsystems and SQLite's recommended
# options left out, the page is 16 % smaller gzipped than at -O3 and its frames take as long (README, "The
# browser build"); cmake/WebBuild.cmake says at which level the page's code and link are built.
opt="-Oz -flto -DNDEBUG"
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS_RELEASE="$opt" -DCMAKE_CXX_FLAGS_RELEASE="$opt")
cmake_lib() {  # cmake_lib NAME SRC [FLAGS...] [-- TARGETS...]
  local name="$1" src="$2"; shift 2
  local flags=() targets=()
  while (($#)) && [[ "$1" != -- ]]; do flags+=("$1"); shift; done
  (($#)) && { shift; targets=("$@"); }
  local b="$root/build/$name"
  step "$name: configure" emcmake cmake -S "$src" -B "$b" "${common[@]}" "${flags[@]}"
  if ((${#targets[@]})); then
    step "$name: build" cmake --build "$b" -j"$jobs" --target "${targets[@]}"
  else
    step "$name: build" cmake --build "$b" -j"$jobs"
  fi
}

# SDL without the subsystems the page never uses: game controllers and haptics, sensors, power, locale
# (the page reads navigator.language), URLs (the page opens links), shared objects and its own paths.
cmake_lib sdl2 "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF \
  -DSDL_MISC=OFF -DSDL_LOADSO=OFF -DSDL_FILESYSTEM=OFF
step "sdl2: install" cmake --install "$root/build/sdl2"

cmake_lib freetype "$ft" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON
step "freetype: install" cmake --install "$root/build/freetype"

cmake_lib sdl2_ttf "$ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
step "sdl2_ttf: install" cmake --install "$root/build/sdl2_ttf"

cmake_lib bullet "$bullet" -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_CPU_DEMOS=OFF \
  -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF \
  -- BulletCollision BulletDynamics LinearMath
bullet_install() {
  local b="$root/build/bullet/src"
  cp "$b"/BulletCollision/libBulletCollision.a "$b"/BulletDynamics/libBulletDynamics.a \
    "$b"/LinearMath/libLinearMath.a "$prefix/lib/"
  mkdir -p "$prefix/include/bullet"
  (cd "$bullet/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
  cat > "$prefix/lib/pkgconfig/bullet.pc" <<EOF
prefix=$prefix
Name: bullet
Description: Bullet physics (collision, dynamics, linear math), built for emscripten
Version: $(sed -n 's/.*bullet=\([0-9.]*\).*/\1/p' <<<"$versions")
Cflags: -I\${prefix}/include/bullet
Libs: -L\${prefix}/lib -lBulletDynamics -lBulletCollision -lLinearMath
EOF
}
step "bullet: install" bullet_install

sqlite_build() {
  local b="$root/build/sqlite"
  mkdir -p "$b"
  cd "$b"
  "$sqlite/configure" --disable-tcl
  make sqlite3.c
  # No WAL: the browser's file system has no shared memory, and one tab is the only writer. The rest are
  # SQLite's own recommended options for a smaller, faster library, which the amalgamation takes.
  emcc $opt -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_WAL -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_OMIT_DEPRECATED -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 -DSQLITE_OMIT_DECLTYPE \
    -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_LIKE_DOESNT_MATCH_BLOBS \
    -DSQLITE_MAX_EXPR_DEPTH=0
  emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h "$prefix/include/"
  local v
  v=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' sqlite3.h)
  cat > "$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
Name: SQLite
Description: SQLite amalgamation without WAL, built for emscripten
Version: $v
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lsqlite3
EOF
}
step "sqlite: amalgamation and build" sqlite_build

# zlib: the event delivery's gzip. Its C files alone, without its configure script. Its names carry the
# "z_" prefix (Z_PREFIX, set in the installed zconf.h for every user), since freetype holds a copy of
# zlib's crc32 and inflate of its own under the plain names (and its z_errmsg, renamed here).
zlib_build() {
  local b="$root/build/zlib"
  mkdir -p "$b"
  cd "$b"
  { printf '#ifndef Z_PREFIX\n#define Z_PREFIX\n#endif\n'; cat "$zlib/zconf.h"; } > zconf.h
  cp "$zlib/zlib.h" .
  local objs=()
  for f in adler32 compress crc32 deflate inflate inffast inftrees trees zutil; do
    emcc $opt -DZ_PREFIX -Dz_errmsg=tavo_z_errmsg -c "$zlib/$f.c" -o "$f.o"
    objs+=("$f.o")
  done
  emar rcs "$prefix/lib/libz.a" "${objs[@]}"
  cp zlib.h zconf.h "$prefix/include/"
}
step "zlib: build" zlib_build

json_install() {
  [[ -d /usr/include/nlohmann ]] || die "nlohmann-json3-dev is not installed"
  cp -r /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/" 2>/dev/null ||
    cp -r /usr/lib/cmake/nlohmann_json "$prefix/share/cmake/"
}
step "nlohmann-json: headers" json_install

echo "$versions" > "$root/done"
say "done: $prefix"
