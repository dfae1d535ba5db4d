#!/bin/sh
# Configures and builds one build folder: build.sh [--target T] DIR [extra cmake arguments].
# With --target only T and what it needs are built; otherwise everything.
set -eu
cd "$(dirname "$0")/.."
target=""
if [ "${1:-}" = "--target" ]; then
  target="--target $2"
  shift 2
fi
dir="$1"
shift
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; else generator=""; fi
# shellcheck disable=SC2086
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" $generator "$@"
# shellcheck disable=SC2086
cmake --build "$dir" --parallel "$(nproc)" $target
