#!/bin/sh
# Builds the Release tree and runs the benchmarks.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
exec ./build/bench/benchmarks "$@"
