#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Non-interactive; does nothing for packages already present; uses sudo when not root.
#
#   tools/install-deps.sh [--web] [--help]
#
# --web: also what the browser build needs: emscripten, Chromium, fontTools, node and npm (when no node is
# installed), a deb-src entry for Debian's source packages (a file in /etc/apt/sources.list.d/ when no
# deb-src line names bookworm main yet), the npm packages of tools/web (puppeteer-core, from its
# package-lock.json), and then the browser build's libraries (tools/build-web-libs.sh: built once, cached).
set -euo pipefail

web=0
for arg in "$@"; do
  case "$arg" in
    --web) web=1 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install-deps: unknown option $arg (see --help)" >&2; exit 2 ;;
  esac
done

packages=(
  build-essential cmake pkg-config clang clang-format libclang-rt-14-dev
  libsqlite3-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libcpp-httplib-dev libcli11-dev
  libboost1.81-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libfontconfig-dev fonts-noto-cjk fonts-dejavu-core libbullet-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool
  nginx-light wrk curl python3 zlib1g-dev sqlite3
  clickhouse-server clickhouse-client
)
if ((web)); then
  packages+=(emscripten chromium python3-fonttools dpkg-dev ninja-build node-acorn fonts-noto-cjk)
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# The browser build's libraries are built from Debian's source packages: apt needs a deb-src entry.
updated=0
if ((web)); then
  if ! grep -rqsE '^(deb-src .*bookworm|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "install-deps: adding a deb-src entry for bookworm main (/etc/apt/sources.list.d/tavo-deb-src.sources)"
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' 'Components: main' \
      'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
      "${sudo[@]}" tee /etc/apt/sources.list.d/tavo-deb-src.sources >/dev/null
    "${sudo[@]}" apt-get update -q
    updated=1
  fi
fi

web_rest() {
  ((web)) || return 0
  local here
  here="$(cd "$(dirname "$0")" && pwd)"
  if [[ ! -d "$here/web/node_modules/puppeteer-core" ]]; then
    echo "install-deps: npm ci in tools/web (puppeteer-core)"
    (cd "$here/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
  bash "$here/build-web-libs.sh"
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages present"
  web_rest
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
# nginx and clickhouse-server are only run by the tests and benchmarks, as foreground processes with their
# own configurations and ports: keep their packages from starting system services while they install. An existing policy
# is left as it is.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"
  own_policy=1
fi
remove_policy() { if ((own_policy)); then "${sudo[@]}" rm -f "$policy"; fi; }
trap remove_policy EXIT

((updated)) || "${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
web_rest
