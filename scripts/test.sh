#!/bin/sh
# Sets up everything on a fresh machine, builds and runs every test.
#   test.sh             Release build in build/
#   test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   test.sh --clang     the same sanitizers with clang, and the fuzz targets, in build-clang/
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if [ "${1:-}" = "--clang" ]; then
  dir=build-clang
  ./scripts/build.sh "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGAME_SANITIZE=ON -DGAME_FUZZ=ON -DGAME_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  ./scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAME_SANITIZE=ON -DGAME_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  ./scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release
fi
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
