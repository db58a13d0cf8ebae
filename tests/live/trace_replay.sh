# A run played in the window, with a match, traces the same state tick for
# tick as the headless replay of its record.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

launch game "$ZORVANEK" --record rec.log --trace live.jsonl
win=$(window_id)
sleep 0.5
xdotool keydown F2; sleep 0.15; xdotool keyup F2
sleep 0.4
xdotool keydown d; sleep 0.3; xdotool keydown e; sleep 0.15; xdotool keyup e
sleep 0.2; xdotool keyup d
xdotool keydown s; sleep 0.5; xdotool keyup s
xdotool keydown q; sleep 0.4; xdotool keyup q
xdotool keydown KP_9; sleep 0.15; xdotool keyup KP_9
sleep 0.5
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status game 10) == 0 ]] || fail "status $(cat game.status): $(cat game.err)"

ticks=$(wc -l <live.jsonl)
(( ticks > 100 )) || fail "only $ticks ticks traced"
grep -q '"mode":"match"' live.jsonl || fail "the window run never reached the match"
"$ZORVANEK" --headless --input rec.log --ticks "$ticks" --trace replay.jsonl || fail "the headless replay failed"
cmp -s live.jsonl replay.jsonl || fail "the traces differ from line $(cmp live.jsonl replay.jsonl | awk '{print $NF}')"
echo "trace_replay: ok ($ticks ticks)"
