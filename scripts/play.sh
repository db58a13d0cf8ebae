#!/usr/bin/env bash
# Builds the game and starts it in a window; arguments go to the game. The
# game runs in the caller's directory, so that relative paths given to it
# (--record, --input) are taken from there.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/deps.sh" play
cmake -S "$ROOT" -B "$ROOT/build-release" -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF >/dev/null
cmake --build "$ROOT/build-release" -j "$(nproc)"
exec "$ROOT/build-release/zorvanek" "$@"
