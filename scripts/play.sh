#!/bin/sh
# Sets up everything on a fresh machine, builds the game (only the game and
# what it needs: its libraries and its sounds; test.sh builds the rest) and plays it.
# Extra arguments go to the game (for example --window 1170x540).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh --target game build -DCMAKE_BUILD_TYPE=Release
exec ./build/app/game "$@"
