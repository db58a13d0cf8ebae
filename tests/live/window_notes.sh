# Host messages in the window's title for a few seconds (pause, sound, a
# screenshot saved); in a replay, Esc ends the program at once with its
# record and trace kept, and a replay that ends the program leaves the
# window up, saying so, until a key.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

title() { xdotool getwindowname "$1"; }
# Waits up to $3 seconds for window $1's title to be $2.
await_title() {
  local i
  for i in $(seq $(( ${3:-5} * 10 ))); do [[ "$(title "$1")" == "$2" ]] && return 0; sleep 0.1; done
  fail "the title is [$(title "$1")], not [$2]"
}

launch notes "$ZORVANEK" --no-audio
win=$(window_id)
xdotool keydown F2; sleep 0.15; xdotool keyup F2
sleep 0.3
xdotool keydown F7; sleep 0.15; xdotool keyup F7
await_title "$win" "ZORVANEK - paused"
xdotool keydown F8; sleep 0.15; xdotool keyup F8
await_title "$win" "ZORVANEK - sound off"
xdotool keydown F12; sleep 0.15; xdotool keyup F12
for i in $(seq 50); do [[ -s notes.out ]] && break; sleep 0.1; done
shot=$(head -1 notes.out)
[[ -n "$shot" ]] || fail "no screenshot named on stdout"
await_title "$win" "ZORVANEK - screenshot saved: $shot"
await_title "$win" "ZORVANEK" 8  # the note goes after a few seconds
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status notes 5) == 0 ]] || fail "notes: status $(cat notes.status): $(cat notes.err)"

# A replay that goes on after its log: Esc ends it at once.
printf 'zorvanek-input 1\ntime-of-day 0\n20 F2 down\n22 F2 up\n' >goes_on.log
launch escaped "$ZORVANEK" --no-audio --input goes_on.log --record escaped.log --trace escaped.jsonl
win=$(window_id)
sleep 2
xdotool key Escape
start=$(date +%s%N)
[[ $(await_status escaped 5) == 0 ]] || fail "Esc: status $(cat escaped.status): $(cat escaped.err)"
ms=$(( ($(date +%s%N) - start) / 1000000 ))
(( ms < 1000 )) || fail "the replay took $ms ms to end after Esc"
ticks=$(wc -l <escaped.jsonl)
(( ticks > 20 )) || fail "the trace kept only $ticks ticks"
grep -q ' F2 up' escaped.log || fail "the record lost the replayed keys: $(cat escaped.log)"

# A replay that ends the program: the window stays, saying so, until a key.
printf 'zorvanek-input 1\ntime-of-day 0\n40 F1 down\n42 F1 up\n' >ends.log
launch ends "$ZORVANEK" --no-audio --input ends.log
win=$(timeout 15 xdotool search --sync --onlyvisible --name '^ZORVANEK' | head -1) || fail "no window"
await_title "$win" "ZORVANEK - replay ended: press a key or close the window" 10
sleep 0.5
[[ ! -s ends.status ]] || fail "the program ended without waiting for a key"
leave_replay ends 5
[[ $(await_status ends 5) == 0 ]] || fail "replay end: status $(cat ends.status): $(cat ends.err)"
echo "window_notes: ok"
