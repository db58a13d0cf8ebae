#!/usr/bin/env bash
# How long a late watcher and a late player take to catch up with a long
# game: a headless host and a first player run TICKS ticks of a robot match
# (262,000 are about an hour) as fast as the lockstep lets them; the first
# player leaves, the host goes on alone at the game's pace, and a watcher,
# then a player join and replay the game from its start. Prints the seconds
# from each one's start to the host's word that it has caught up (a watcher)
# or taken the ship (a player), and the host's largest resident memory.
#
#   tools/bench/net_late_join.sh ZORVANEK [TICKS]
set -euo pipefail
Z=$(realpath "$1")
TICKS=${2:-262000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The host ends this many ticks after the first player left, the late
# comers with it.
END=$((TICKS + 4000))
cd "$work"
printf 'zorvanek-input 1\n20 F3 down\n21 F3 up\n22 F4 down\n23 F4 up\n30 F2 down\n31 F2 up\n' >robots.log
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
stamp() { while IFS= read -r line; do echo "$(date +%s.%N) $line"; done; }
( /usr/bin/time -f '%M' -o host.rss "$Z" --headless --host "$port" --open --input robots.log \
    --ticks "$END" 2>&1 >/dev/null | stamp >host.err ) &
for _ in $(seq 100); do grep -q "waiting for a player" host.err && break; sleep 0.05; done
start=$(date +%s.%N)
"$Z" --headless --join "127.0.0.1:$port" --ticks "$TICKS" 2>first.err
echo "the first $TICKS ticks with a player: $(echo "$(date +%s.%N) - $start" | bc) s"
for _ in $(seq 200); do grep -q "goes on at this keyboard" host.err && break; sleep 0.05; done
# waits for TEXT in the host's notes and prints the seconds since START
since() {
  local text=$1 from=$2 at
  for _ in $(seq 1200); do
    at=$(grep -m1 "$text" host.err | cut -d' ' -f1) && [[ -n $at ]] && { echo "$at - $from" | bc; return; }
    sleep 0.05
  done
  echo "none within 60 s"
}
from=$(date +%s.%N)
"$Z" --headless --watch "127.0.0.1:$port" --ticks "$END" 2>watch.err >/dev/null &
echo "a late watcher caught up in $(since "a watcher from .* caught up" "$from") s"
from=$(date +%s.%N)
"$Z" --headless --join "127.0.0.1:$port" --ticks "$END" 2>second.err >/dev/null &
echo "a late player took the ship in $(since "took the right ship" "$from") s"
wait
echo "the host's largest resident memory: $(tail -1 host.rss 2>/dev/null) KB"
