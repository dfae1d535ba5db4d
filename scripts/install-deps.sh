#!/bin/sh
# Installs every Debian package the project needs to build, play and test.
# Safe to run again: apt-get skips what is already there.
#   install-deps.sh        the native build, its tests and benchmarks
#   install-deps.sh --web  also the web build's toolchain, browser and source packages
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev fonts-dejavu-core
  libgl-dev libgl1-mesa-dri xvfb xauth
  libbullet-dev
  libsqlite3-dev
  libcurl4-openssl-dev libcpp-httplib-dev strace
  libpng-dev
  vorbis-tools
  nlohmann-json3-dev
  libglm-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  clang libclang-rt-dev
  python3
  lintian
"
# The web build: Debian's emscripten, tcl for SQLite's single-file source,
# dpkg-dev for `apt-get source`, and chromium with a DevTools client for the browser test.
WEB_PACKAGES="emscripten tcl dpkg-dev chromium python3-websocket brotli"
WEB=0
if [ "${1:-}" = "--web" ]; then
  WEB=1
  PACKAGES="$PACKAGES $WEB_PACKAGES"
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "install-deps: run as root or install sudo" >&2
  exit 1
fi

# `apt-get source` needs deb-src entries: the same archives as the system's own
# entries, so no host name is written here.
SRC_LIST=/etc/apt/sources.list.d/bottle-shooter-src.sources
added_src=0
if [ "$WEB" = 1 ] && [ ! -f "$SRC_LIST" ] && ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$SRC_LIST" >/dev/null
  else
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee "${SRC_LIST%.sources}.list" >/dev/null
  fi
  added_src=1
fi

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

if [ -z "$missing" ] && [ "$added_src" = 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ -n "$missing" ]; then
  # shellcheck disable=SC2086
  $SUDO apt-get install -y --no-install-recommends $missing
fi
