# The whole program in its window: the picture on the screen is the one a
# headless replay of the run's record draws at the same tick; keys pressed in
# the window are recorded by --record with their places and stamps; the close
# button ends the program normally.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

launch game env ZORVANEK_FRAME_LOG="$WORK/frames.log" "$ZORVANEK" --record rec.log
win=$(window_id)
sleep 1

# Freeze the program a few times on the opening screen and photograph what it
# presented last; the frame log says which virtual time that picture shows.
# (Pictures copied between ticks can be half drawn, as on the real screen, and
# no replay dump matches those: one of the shots has to match exactly.)
shots=3
for i in $(seq $shots); do
  kill -STOP "$APP_PID"
  sleep 0.2
  shoot "$win" "live-$i"
  tail -n 2 frames.log >"shown-$i.txt"
  kill -CONT "$APP_PID"
  sleep 0.3
done

xdotool key F2  # a match
sleep 0.5
xdotool keydown w; sleep 0.3; xdotool keyup w  # the left player's block
xdotool keydown i; sleep 0.3; xdotool keyup i  # the laptop block: keypad 5
xdotool keydown Up; sleep 0.2; xdotool keyup Up
sleep 0.3
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status game 10) == 0 ]] || fail "status $(cat game.status): $(cat game.err)"

events=$(grep -E '^[0-9]' rec.log | awk '{ $1 = ""; print substr($0, 2) }' | paste -sd ',')
expect="F2 down,F2 up,W down,W up,KP5 down,KP5 up,byte 0xE0,KP8 down,byte 0xE0,KP8 up"
[[ "$events" == "$expect" ]] || fail "recorded [$events], want [$expect]"
grep -qE '^time-of-day [0-9]+$' rec.log || fail "no time of day in rec.log"

# Replay headless, dumping the ticks around each picture shown.
dumps=()
last=1
for t in $(cat shown-*.txt | cut -d+ -f1 | sort -un); do
  for d in $((t - 1)) $t $((t + 1)); do
    (( d >= 1 )) && dumps+=(--dump "$d=replay-$d.pbm")
    (( d > last )) && last=$d
  done
done
"$ZORVANEK" --headless --input rec.log --ticks "$last" "${dumps[@]}" || fail "the headless replay failed"
best=128000
for i in $(seq $shots); do
  for t in $(cut -d+ -f1 "shown-$i.txt"); do
    for d in $((t - 1)) $t $((t + 1)); do
      [[ -f "replay-$d.pbm" ]] || continue
      n=$(differing "live-$i.pbm" "replay-$d.pbm")
      (( n < best )) && best=$n
    done
  done
done
(( best == 0 )) || fail "no shot of the screen is a replayed picture (closest: $best pixels differ)"
echo "game_window: ok"
