#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer in build-clang/ (shared
# with `test.sh --clang`) and runs each for SECONDS (default 60), seeded from
# data/ and tests/fuzz/: the scene loader, the console's scripts and the
# game's settings files (input.json, settings.json, levels.json). Findings are written to build-clang/fuzz/ and fail the run.
#   fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
./scripts/install-deps.sh
dir=build-clang
./scripts/build.sh "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGAME_SANITIZE=ON -DGAME_FUZZ=ON -DGAME_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
out="$dir/fuzz"
mkdir -p "$out/scene" "$out/console" "$out/settings" "$out/settings-seeds"
# The settings target reads each input as each of these files.
cp data/input.json data/settings.json data/levels.json "$out/settings-seeds/"
# The first folder collects what the fuzzer finds new; the others are seeds only.
"$dir/tests/fuzz/scene_fuzz" "$out/scene" data/scenes data/scenes/levels data/templates \
  -dict=tests/fuzz/scene.dict -max_total_time="$seconds" -timeout=10 -artifact_prefix="$out/" -print_final_stats=1
"$dir/tests/fuzz/console_fuzz" "$out/console" tests/fuzz/console_seeds \
  -max_total_time="$seconds" -timeout=10 -artifact_prefix="$out/" -print_final_stats=1
"$dir/tests/fuzz/settings_fuzz" "$out/settings" "$out/settings-seeds" \
  -dict=tests/fuzz/settings.dict -max_total_time="$seconds" -timeout=10 -artifact_prefix="$out/" -print_final_stats=1
