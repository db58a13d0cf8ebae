#!/usr/bin/env bash
# zorvanek_rollback_cost as WebAssembly (em++ -O2 with exceptions, as the
# page is built), run under Node: what a snapshot and a rollback cost there.
#
# usage: tools/bench/rollback_cost_wasm.sh [OUT [REPEATS]]   (default build-bench-wasm, 2000)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(realpath -m "${1:-$ROOT/build-bench-wasm}")
REPEATS=${2:-2000}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$OUT"
cd "$ROOT"
# The game's layers, and of the hosts what the headless machine needs.
sources=(src/{util,machine,state,gfx,sound,sim,combat,robot,attract,program}/*.cpp
  src/host/{headless_host,input_log,line_file,print_line}.cpp tools/bench/rollback_cost.cpp)
em++ -std=c++20 -O2 -fexceptions -Isrc -DZV_BENCH_DIR="\"$ROOT/tools/bench\"" -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 \
  -sEXIT_RUNTIME=1 "${sources[@]}" -o "$OUT/rollback_cost.js"
# This Emscripten loads its .wasm with fetch where Node has it, which takes no file path.
node --no-experimental-fetch "$OUT/rollback_cost.js" "$ROOT/tools/bench/busy_match.log" "$REPEATS"
