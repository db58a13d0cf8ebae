# While the attract sequence holds a screen for 2 s, its tick keeps drawing,
# and the window shows that at once: on the title page held after the flight
# the small planet in the corner turns on screen, and F5 inverts the PLANET
# label within 100 ms of the key.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
sleep_until() {  # MS
  local d=$(( $1 - $(now_ms) ))
  (( d > 0 )) && sleep "$(awk -v d="$d" 'BEGIN { print d / 1000 }')"
  return 0
}

# The game's clock starts with the first screen (within a frame of the first
# lit picture). The title page is held after its two flights of 0.79 s, from
# 3.58 s to 5.58 s, and again every 17.58 s, once round the attract sequence.
HELD_FROM=3584 HELD_TO=5584 ROUND=17584
PLANET=64x48+560+0        # the small planet at (592, 24), with room round it
PLANET_LABEL=70x7+376+188  # the PLANET label's highlight on the bar

launch game env ZORVANEK_TIMING_LOG="$WORK/timing.log" "$ZORVANEK" --scale 1 --aspect square --no-audio \
  --time-of-day 4242 --passes-per-tick 1
win=$(window_id)
[[ $(window_size "$win") == 640x200 ]] || fail "window size $(window_size "$win")"
for _ in $(seq 100); do grep -q first-lit-picture timing.log 2>/dev/null && break; sleep 0.05; done
start=$(awk '$1 == "first-lit-picture" { print $2 }' timing.log)
[[ -n "$start" ]] || fail "no lit picture: $(cat game.err)"
start=$(( start / 1000000 ))

# The window is the 640 x 200 picture itself: a part of a shot, lit white.
crop() { convert "$1.png" -crop "$2" +repage -colorspace gray -threshold 50% "$1-$3.pbm"; }

# One look at a held title page: four shots 0.3 s apart (the planet turns
# every 0.22 s), then F5 held and a shot 100 ms after the key went down.
# Gives 1 when the shots fell outside the held page (a loaded machine). The
# shots are cut up afterwards, so that they are quick.
look() {  # ROUND_NUMBER
  local from=$(( start + HELD_FROM + $1 * ROUND )) to=$(( start + HELD_TO + $1 * ROUND )) i pressed n
  sleep_until $(( from + 200 ))
  for i in 1 2 3 4; do
    import -window "$win" "r$1-$i.png"
    sleep 0.3
  done
  pressed=$(now_ms)
  xdotool keydown F5
  sleep_until $(( pressed + 100 ))
  import -window "$win" "r$1-key.png"
  xdotool keyup F5
  (( $(now_ms) < to )) || return 1
  for i in 1 2 3 4; do crop "r$1-$i" "$PLANET" planet; done
  for i in 2 3 4; do
    n=$(differing "r$1-$((i - 1))-planet.pbm" "r$1-$i-planet.pbm")
    (( n > 0 )) || fail "the planet did not turn on screen between shots $((i - 1)) and $i of the held title page"
  done
  crop "r$1-4" "$PLANET_LABEL" label
  crop "r$1-key" "$PLANET_LABEL" label
  n=$(differing "r$1-4-label.pbm" "r$1-key-label.pbm")
  (( n >= 400 )) || fail "100 ms after F5 the PLANET label shows $n of its 490 pixels inverted"
  return 0
}

for round in 0 1 2; do
  if look "$round"; then
    xdotool keydown F1; sleep 0.15; xdotool keyup F1
    [[ $(await_status game 10) == 0 ]] || fail "the game ended with $(cat game.status): $(cat game.err)"
    echo "picture_in_waits: ok"
    exit 0
  fi
  echo "the held title page of round $round went by before the shots were taken; once more" >&2
done
fail "three rounds of the attract sequence went by before the shots were taken"
