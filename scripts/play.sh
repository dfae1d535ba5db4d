#!/bin/sh
# Sets up everything on a fresh machine, builds the game and plays it.
# Extra arguments go to the game (for example --window 1170x540).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
exec ./build/app/game "$@"
