# A golden run replayed in the window, presented at the display's own frame
# times, traces the same state and draws the same pictures as headless.
source "$(dirname "$0")/common.bash"
start_x 1280x1024
LOG="$LIVE_DIR/../data/golden/pause_sound_f1.log"  # ends the program by itself

dumps=()
for t in 100 400 700 1000 1300 1600 1900 2050; do dumps+=(--dump "$t=win-$t.pbm"); done
launch game "$ZORVANEK" --input "$LOG" --trace win.jsonl --no-audio "${dumps[@]}"
leave_replay game 60
[[ $(await_status game 60) == 0 ]] || fail "status $(cat game.status): $(cat game.err)"

ticks=$(wc -l <win.jsonl)
hdumps=()
for t in 100 400 700 1000 1300 1600 1900 2050; do hdumps+=(--dump "$t=head-$t.pbm"); done
"$ZORVANEK" --headless --input "$LOG" --trace head.jsonl "${hdumps[@]}" || fail "the headless replay failed"
cmp -s win.jsonl head.jsonl || fail "the traces differ from line $(cmp win.jsonl head.jsonl | awk '{print $NF}')"
for t in 100 400 700 1000 1300 1600 1900 2050; do
  cmp -s "win-$t.pbm" "head-$t.pbm" || fail "the pictures after tick $t differ"
done
echo "golden_window: ok ($ticks ticks)"
