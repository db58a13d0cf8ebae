#!/usr/bin/env bash
# Measures the game in its window under Xvfb, a 1280 x 960 window (--scale 2,
# or SCALE: 3 is 1920 x 1440)
# flying a robot-against-robot match (F3, F4, F2; F2 again every few seconds
# so that a match follows a match):
#   - the tick rate over the run against the machine's 72.7994 per second, and
#     how late the ticks came (the host's --stats line);
#   - the CPU time of the whole process while the robots fly, and over the run;
#   - the peak resident memory (/usr/bin/time -v);
#   - the time from starting the program to the window and to its first
#     lit picture, over five starts (ZORVANEK_TIMING_LOG);
#   - for key presses sent meanwhile, the time from SDL's key event to the
#     game's key table, split at the moment the host took the bytes.
# A measurement, not a test: it prints figures and fails only if it cannot
# take them. The match runs without sound unless SOUND is "sound": then the
# speaker is synthesised and played into SDL's file driver (to /dev/null, at
# the pace of a sound card).
#
# usage: tools/bench/live_timing.sh [ZORVANEK [SECONDS [SOUND]]]   (default build-release/zorvanek, 60)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ZORVANEK=$(realpath "${1:-$ROOT/build-release/zorvanek}")
RUN_SECONDS=${2:-60}
SOUND=(--no-audio) SOUND_LABEL="without sound"
if [[ ${3:-} == sound ]]; then
  SOUND=() SOUND_LABEL="with sound"
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
fi
[[ -x "$ZORVANEK" ]] || { echo "no program at $ZORVANEK" >&2; exit 2; }
for tool in Xvfb xdotool /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "live_timing needs $tool" >&2; exit 2; }
done

source "$ROOT/tools/bench/xvfb.bash"
SCALE=${SCALE:-2}
# A screen the window fits on with room to spare, as on a desktop.
bench_x "$((640 * SCALE + 640))x$((480 * SCALE + 240))"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }  # user + system, in clock ticks
hold() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
HZ=$(getconf CLK_TCK)

# Start-up, five times: from starting the program to its window and to its
# first lit picture (the title page).
startups=()
for i in 1 2 3 4 5; do
  s=$(date +%s%N)
  ZORVANEK_TIMING_LOG="$WORK/start-$i.log" "$ZORVANEK" --scale "$SCALE" --no-audio >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 200); do grep -q first-lit-picture "start-$i.log" 2>/dev/null && break; sleep 0.02; done
  startups+=("$(awk -v s="$s" '$1 == "window-open" { w = $2 } $1 == "first-lit-picture" { p = $2 }
                 END { printf "%.0f %.0f", (w - s) / 1e6, (p - s) / 1e6 }' "start-$i.log")")
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
startup=$(printf '%s\n' "${startups[@]}" | sort -n -k2 | sed -n 3p)

/usr/bin/time -v -o time.txt env ZORVANEK_TIMING_LOG="$WORK/timing.log" \
  "$ZORVANEK" --scale "$SCALE" --stats "${SOUND[@]}" >game.out 2>game.err &
TIME_PID=$!
PIDS+=($TIME_PID)
for _ in $(seq 100); do GAME_PID=$(pgrep -P "$TIME_PID" || true); [[ -n "$GAME_PID" ]] && break; sleep 0.05; done
[[ -n "$GAME_PID" ]] || { echo "the game did not start" >&2; exit 1; }
win=$(timeout 15 xdotool search --sync --onlyvisible --name '^ZORVANEK$' | head -1)
xdotool windowfocus --sync "$win"
size=$(xwininfo -id "$win" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
for _ in $(seq 100); do grep -q first-lit-picture timing.log 2>/dev/null && break; sleep 0.05; done
sleep 1

hold F3; sleep 0.2; hold F4; sleep 0.2; hold F2
sleep 1
# CPU clock ticks of the game's threads: the main thread (events, pictures),
# Mesa's software rasteriser (llvmpipe, where there is no GPU), the rest
# (the simulation among them).
threads() {
  local t name
  for t in /proc/"$GAME_PID"/task/*; do
    name=$(cat "$t/comm")
    if [[ ${t##*/} == "$GAME_PID" ]]; then name=main; elif [[ $name == llvmpipe-* ]]; then name=llvmpipe; else name=other; fi
    echo "$name $(awk '{ print $14 + $15 }' "$t/stat")"
  done | awk '{ s[$1] += $2 } END { print s["main"] + 0, s["llvmpipe"] + 0, s["other"] + 0 }'
}
# The simulation thread's sleeps (voluntary context switches), each ended by
# a wake-up; by its name, or (a build that does not name it) the thread other
# than the main one that sleeps most.
sim_sleeps() {
  local t
  for t in /proc/"$GAME_PID"/task/*; do
    [[ ${t##*/} == "$GAME_PID" ]] && continue
    echo "$(cat "$t/comm") ${t##*/} $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"
  done | awk '$1 == "simulation" { named = $3 } $3 > most { most = $3 } END { print (named != "" ? named : most) + 0 }'
}
cpu0=$(cpu_ticks "$GAME_PID"); xcpu0=$(cpu_ticks "$XVFB_PID"); split0=$(threads); sleeps0=$(sim_sleeps); t0=$(date +%s%N)
# Presses of G (a key the game stores and does nothing with) for the latency,
# and F2 now and then to start the next match once one ends.
end=$(( $(date +%s) + RUN_SECONDS ))
n=0
while (( $(date +%s) < end )); do
  hold g
  (( ++n % 10 == 0 )) && hold F2
  sleep 0.4
done
cpu1=$(cpu_ticks "$GAME_PID"); xcpu1=$(cpu_ticks "$XVFB_PID"); split1=$(threads); sleeps1=$(sim_sleeps); t1=$(date +%s%N)
python3 "$ROOT/tests/live/wm_close.py" "$win"
wait "$TIME_PID" || true

stats=$(grep -E '^ticks [0-9]+ at' game.err || true)
[[ -n "$stats" ]] || { echo "no --stats line: $(cat game.err)" >&2; exit 1; }
rate=$(awk '$1 == "ticks" && $3 == "rate" { print $4 }' timing.log)
wall=$(( (t1 - t0) / 1000000 ))

echo "zorvanek in a $size window under Xvfb, robot against robot for ${RUN_SECONDS} s, $SOUND_LABEL ($(nproc) processors)"
echo "  $stats"
awk -v r="$rate" 'BEGIN { printf "  tick rate %.4f/s against 72.7994/s: %+.1f parts per million\n", r, (r / 72.7994 - 1) * 1e6 }'
awk -v c=$((cpu1 - cpu0)) -v x=$((xcpu1 - xcpu0)) -v hz="$HZ" -v w="$wall" \
  'BEGIN { printf "  CPU while the robots fly: %.1f %% of one processor (the X server: %.1f %%)\n", 100 * c / hz / (w / 1000), 100 * x / hz / (w / 1000) }'
awk -v a="$split0" -v b="$split1" -v hz="$HZ" -v w="$wall" 'BEGIN { split(a, x, " "); split(b, y, " "); f = 100 / hz / (w / 1000);
  printf "    main thread %.1f %%, software rasteriser threads %.1f %%, the others (simulation, ...) %.1f %%\n",
         (y[1] - x[1]) * f, (y[2] - x[2]) * f, (y[3] - x[3]) * f }'
awk -v n=$((sleeps1 - sleeps0)) -v w="$wall" 'BEGIN { printf "  the simulation thread woke %.0f times a second\n", n / (w / 1000) }'
awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } /Elapsed \(wall clock\)/ { e = $2 }
  END { n = split(e, p, ":"); secs = 0; for (i = 1; i <= n; ++i) secs = secs * 60 + p[i];
        printf "  CPU over the whole run: %.2f s user + %.2f s system in %.1f s\n", u, s, secs }' time.txt
awk -F': ' '/Maximum resident set size/ { printf "  peak resident memory: %.1f MB\n", $2 / 1024 }' time.txt
echo "  from start to the first lit picture: median of 5 starts $(cut -d' ' -f2 <<<"$startup") ms" \
  "(window open at $(cut -d' ' -f1 <<<"$startup") ms); all, window/picture: $(printf '%s ms, ' "${startups[@]}" | sed 's/ \([0-9]*\) ms/\/\1 ms/g; s/, $//')"
# key BYTE EVENT_TO_HOST_US HOST_TO_GAME_US
quantiles() {  # the median, the 99th percentile and the worst of one number a line
  sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "median %.0f us, 99%% %.0f us, worst %.0f us", v[int((NR + 1) / 2)], v[int(0.99 * (NR - 1)) + 1], v[NR] }'
}
keys=$(grep -c '^key ' timing.log || true)
if (( keys == 0 )); then
  echo "  no key bytes reached the game"
else
  echo "  key event to key table, $keys bytes: $(awk '$1 == "key" { print $3 + $4 }' timing.log | quantiles)"
  echo "    SDL event to the host: $(awk '$1 == "key" { print $3 }' timing.log | quantiles)"
  echo "    host to the game: $(awk '$1 == "key" { print $4 }' timing.log | quantiles)"
fi
