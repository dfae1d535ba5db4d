#!/bin/sh
# Configures and builds one build folder: build.sh DIR [extra cmake arguments].
set -eu
cd "$(dirname "$0")/.."
dir="$1"
shift
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; else generator=""; fi
# shellcheck disable=SC2086
[ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" $generator "$@"
cmake --build "$dir" --parallel "$(nproc)"
