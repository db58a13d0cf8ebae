#!/usr/bin/env bash
# Measures, in a 1280 x 960 window (--scale 2) under Xvfb, the time from a key
# event at the X server to the first picture on screen that shows its effect,
# over PRESSES presses each (tools/bench/key_to_picture.cpp):
#   - F5 on the title pages: the PLANET label of the bar inverted, by the
#     next tick;
#   - W in a match (F2, no robots): the left ship cloaked, by the next pass
#     of the match loop (2 a tick);
#   - D in the match: the left ship turned, which the game shows after 4 to
#     8 ticks (2 of 256 a tick, a new image every 16).
# Next to them the physical floor: the wait for the game's next tick or pass,
# plus one refresh on a display that has one.
# With ONLINE=1 the window hosts an online game on the loopback against a
# headless joiner, and the floor adds the delay its key bytes are stamped
# with (2 ticks at this round trip).
# A measurement, not a test: it prints figures and fails only if it cannot
# take them.
#
# usage: [ONLINE=1] tools/bench/key_to_picture.sh [ZORVANEK [PRESSES]]   (default build-release/zorvanek, 50)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ZORVANEK=$(realpath "${1:-$ROOT/build-release/zorvanek}")
PRESSES=${2:-50}
[[ -x "$ZORVANEK" ]] || { echo "no program at $ZORVANEK" >&2; exit 2; }
for tool in Xvfb xdotool g++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "key_to_picture needs $tool" >&2; exit 2; }
done

source "$ROOT/tools/bench/xvfb.bash"
bench_x 1920x1200
g++ -std=c++20 -O2 "$ROOT/tools/bench/key_to_picture.cpp" $(pkg-config --cflags --libs x11) -o key_to_picture
hold() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; }

title='^ZORVANEK$' delay=0
if [[ ${ONLINE:-0} == 1 ]]; then
  port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$ZORVANEK" --scale 2 --no-audio --no-config --host "$port" --no-port-mapping --open >game.out 2>game.err &
  PIDS+=($!)
  sleep 0.5
  "$ZORVANEK" --headless --join "127.0.0.1:$port" --ticks 100000000 >join.out 2>join.err &
  PIDS+=($!)
  title='^ZORVANEK - left ship, right' delay=2
else
  "$ZORVANEK" --scale 2 --no-audio --no-config >game.out 2>game.err &
  PIDS+=($!)
fi
win=$(timeout 15 xdotool search --sync --onlyvisible --name "$title" | head -1)
xdotool windowfocus --sync "$win"
size=$(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ $size == 1280x960 ]] || { echo "the window is $size, not 1280x960" >&2; exit 1; }
sleep 1

# Picture pixels to window pixels: 2 across, 4.8 down.
# The PLANET label's highlight: x 376 to 445, rows 188 to 194.
./key_to_picture "$win" F5 752 902 140 34 "$PRESSES" >title.txt
hold F2
sleep 1
# The left ship, at (160, 46) when a match begins.
./key_to_picture "$win" w 280 173 80 96 "$PRESSES" >cloak.txt
./key_to_picture "$win" d 280 173 80 96 "$PRESSES" >turn.txt
hold F1

# The floor: the wait for the game's next tick (or pass), even over its
# period, and on a display that refreshes (Xvfb does not) up to one refresh.
tick=$(awk 'BEGIN { print 16390 / 1193182 * 1000 }')
# Online, a key first waits its delay.
floor() { awk -v a="$1" -v d="$(awk -v t="$tick" -v n="$delay" 'BEGIN { print t * n }')" 'BEGIN { r = 1000 / 60; printf "median %.1f ms, worst %.1f ms; with one refresh at 60 Hz: median %.1f ms, worst %.1f ms", d + a / 2, d + a, d + a / 2 + r, d + a + r }'; }
echo "zorvanek in a $size window under Xvfb, key event at the X server to the picture on screen ($(nproc) processors)"
echo "  F5 on the title pages, the PLANET label: $(tail -1 title.txt)"
echo "    floor, the next tick: $(floor "$tick")"
echo "  W in a match, the left ship cloaking: $(tail -1 cloak.txt)"
echo "    floor, the next pass: $(floor "$(awk -v t="$tick" 'BEGIN { print t / 2 }')")"
echo "  D in the match, the left ship turning: $(tail -1 turn.txt)"
