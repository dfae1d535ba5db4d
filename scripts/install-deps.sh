#!/bin/sh
# Installs every Debian package the project needs to build, play and test.
# Safe to run again: apt-get skips what is already there.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev fonts-dejavu-core
  libgl-dev libgl1-mesa-dri xvfb xauth
  libbullet-dev
  libsqlite3-dev
  libcurl4-openssl-dev libcpp-httplib-dev strace
  libpng-dev
  nlohmann-json3-dev
  libglm-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  clang libclang-rt-dev
"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "install-deps: run as root or install sudo" >&2
  exit 1
fi

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

if [ -z "$missing" ]; then
  echo "install-deps: all packages present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $missing
