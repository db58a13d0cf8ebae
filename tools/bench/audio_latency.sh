#!/usr/bin/env bash
# Measures how long after its speaker operation each tone of a 15-second
# match reaches the audio device in the window (SDL's file audio driver under
# Xvfb), against the host's fixed lead of 10 ms, over RUNS runs: the same
# capture as the window test tests/live/audio_latency.sh, which judges only
# that every tone lies on its place to the sample. A measurement, not a test:
# it prints figures and fails only if it cannot take them. The figure depends
# on the computer and its load (the file driver paces itself by sleeps).
#
# usage: tools/bench/audio_latency.sh [ZORVANEK [RUNS]]   (default build-release/zorvanek, 5)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ZORVANEK=$(realpath "${1:-$ROOT/build-release/zorvanek}")
RUNS=${2:-5}
[[ -x "$ZORVANEK" ]] || { echo "no program at $ZORVANEK" >&2; exit 2; }
BENCH_WORK=$(mktemp -d)
source "$ROOT/tests/live/common.bash" "$ZORVANEK" "$BENCH_WORK"
trap 'cleanup; rm -rf "$BENCH_WORK"' EXIT
source "$ROOT/tests/live/audio_capture.bash"
start_x 1280x1024
for run in $(seq "$RUNS"); do
  capture_match
  echo "run $run: $(python3 "$LIVE_DIR/audio_capture.py" capture.raw audio.log speaker.csv --figures | tail -1)"
done
