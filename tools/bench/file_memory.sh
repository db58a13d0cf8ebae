#!/usr/bin/env bash
# The memory a headless run takes for its files (maximum resident set, by
# /usr/bin/time -v): a 200 MB input log read and replayed (--ticks 10 and
# --ticks 300000), and an hour of the robots' match written as a WAV file
# (--ticks 262080, 345 MB). Neither grows with the file.
#
# usage: tools/bench/file_memory.sh [ZORVANEK]   (default build-release/zorvanek)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ZORVANEK=$(realpath "${1:-$ROOT/build-release/zorvanek}")
[[ -x "$ZORVANEK" ]] || { echo "no program at $ZORVANEK" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "no /usr/bin/time (Debian package time)" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# 200 MB of key bytes, one a tick.
python3 - "$WORK/big.log" <<'PY'
import sys
keys = ['D', 'A', 'S', 'KP4', 'KP6', 'KP5']
with open(sys.argv[1], 'w') as f:
    f.write('zorvanek-input 1\n')
    size, n, lines = 0, 0, []
    while size < 200 * 1024 * 1024:
        line = f'{100 + n}+{n % 16000} {keys[n % 6]} {"down" if n % 2 == 0 else "up"}\n'
        lines.append(line)
        size += len(line)
        n += 1
        if len(lines) == 100000:
            f.write(''.join(lines))
            lines = []
    f.write(''.join(lines))
PY
printf 'zorvanek-input 1\n5 F3 down\n6 F3 up\n7 F4 down\n8 F4 up\n10 F2 down\n11 F2 up\n' >"$WORK/robots.log"

# measure LABEL ARGS...: the maximum resident set and the wall time.
measure() {
  local label=$1
  shift
  /usr/bin/time -v "$ZORVANEK" "$@" >/dev/null 2>"$WORK/time.txt" || true
  awk -v l="$label" '/Maximum resident/ {rss = $NF} /Elapsed/ {t = $NF} END { printf "  %s: %.1f MB, %s\n", l, rss / 1024, t }' "$WORK/time.txt"
}

echo "$ZORVANEK"
measure "200 MB input log, --ticks 10" --headless --input "$WORK/big.log" --ticks 10
measure "200 MB input log, --ticks 300000 --trace /dev/null" --headless --input "$WORK/big.log" --ticks 300000 --trace /dev/null
measure "--wav of an hour (--ticks 262080, 345 MB)" --headless --input "$WORK/robots.log" --ticks 262080 --wav "$WORK/hour.wav"
