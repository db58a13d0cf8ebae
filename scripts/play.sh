#!/usr/bin/env bash
# Builds the game and starts it in a window; arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh play
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)"
exec ./build-release/zorvanek "$@"
