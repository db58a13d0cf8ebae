#!/usr/bin/env bash
# Whole-process time of headless replays, start-up included: the busy match
# (tools/bench/busy_match.log, seven torpedoes a side, --ticks 6900) and the
# attract screens (--ticks 200000), the median and the range of RUNS runs
# each; and the shared libraries a headless run has loaded.
#
# usage: tools/bench/headless_replay.sh [ZORVANEK [RUNS]]   (default build-release/zorvanek, 21)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ZORVANEK=$(realpath "${1:-$ROOT/build-release/zorvanek}")
RUNS=${2:-21}
[[ -x "$ZORVANEK" ]] || { echo "no program at $ZORVANEK" >&2; exit 2; }

# time_runs LABEL ARGS...: the median and range of the wall time, in ms.
time_runs() {
  local label=$1 i s e
  shift
  local times=()
  for (( i = 0; i < RUNS; i++ )); do
    s=$(date +%s%N)
    "$ZORVANEK" "$@" >/dev/null
    e=$(date +%s%N)
    times+=($(( (e - s) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v l="$label" -v n="$RUNS" '{ v[NR] = $1 }
    END { printf "  %s: median %.1f ms (%.1f to %.1f) of %d runs\n", l, v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000, n }'
}

echo "$ZORVANEK, headless ($(nproc) processors)"
time_runs "busy match, --ticks 6900" --headless --input "$ROOT/tools/bench/busy_match.log" --ticks 6900
time_runs "attract screens, --ticks 200000" --headless --ticks 200000 --time-of-day 0

# The libraries of a run that goes on until it is looked at.
"$ZORVANEK" --headless --ticks 1000000000000 >/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 0.3
libs=$(grep -o '/[^ ]*\.so[.0-9]*$' "/proc/$pid/maps" | sort -u | xargs -n1 basename)
echo "  shared libraries loaded: $(wc -l <<<"$libs"): $(tr '\n' ' ' <<<"$libs")"
